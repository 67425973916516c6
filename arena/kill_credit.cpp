/*
 * Works out who is to be told about a kill and passes the point on: straight to the collector
 * without networking, otherwise as a remote call to one actor.
 */
#include "arena/kill_credit.h"

#include "arena/Collector.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {
namespace {

room::ActorId master_actor(const room::RoomClient& rc) {
  for (const room::Player& p : rc.players())
    if (p.is_master) return p.actor;
  return 0;
}

}  // namespace

bool credit_kill(Engine& engine, SceneObject* shooter) {
  if (!shooter || shooter->marked_for_destroy()) return false;
  room::NetworkView* killer = shooter->get<room::NetworkView>();
  room::RoomClient* rc = engine.module<room::RoomClient>();
  if (!killer || !rc) {
    // Not networked: the collector is rewarded where it stands.
    Collector* c = shooter->get<Collector>();
    if (c) c->AddScore();
    return c != nullptr;
  }
  // Owner 0 stands for the room, so the master's actor number is used; with no player flagged as
  // master it stays 0.
  const room::ActorId to = killer->owner() != 0 ? killer->owner() : master_actor(*rc);
  killer->call_player(to, Collector::kAddScore);
  return true;
}

}  // namespace rf
