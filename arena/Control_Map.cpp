#include "arena/Control_Map.h"

#include <cmath>
#include <string>

#include "arena/ScrBox.h"
#include "arena/bot_names.h"
#include "arena/spawn_point.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {
namespace {

// Both ends are allowed, so 200 passes although random_box_position stops at 199; z needs only to
// be finite.
bool inside_arena(const room::Vec3& p) {
  const auto ok = [](float v) {
    return std::isfinite(v) && v >= -Control_Map::kBoxRange && v <= Control_Map::kBoxRange;
  };
  return ok(p.x) && ok(p.y) && std::isfinite(p.z);
}

}  // namespace

room::NetworkView* Control_Map::view() const { return object().get<room::NetworkView>(); }

bool Control_Map::in_room_as_master() const {
  const room::RoomClient* rc = room();
  return rc && rc->in_room() && rc->is_master();
}

void Control_Map::on_create() {
  room::NetworkView* v = view();
  if (!v) return;
  // One 3-vector inside the arena; anything else from the network is dropped and counted.
  v->on_call(kBoxCall, [this](const room::CallInfo&, const room::CallArgs& args) {
    const room::Vec3* p = args.size() == 1 ? std::get_if<room::Vec3>(&args[0]) : nullptr;
    // The ceiling works out as 200 + 8 * 25 = 400 boxes. The null test comes first because the
    // next one reads through p.
    if (!p || !inside_arena(*p) || engine().count_with_tag(ScrBox::kTag) >= kBoxCeiling) {
      ++dropped_calls_;
      return;
    }
    C_box({p->x, p->y, p->z});
  });
}

void Control_Map::on_start() {
  room::RoomClient* rc = room();
  if (rc) rc->pause_queue();
  MaxAI = rc && rc->offline_mode() ? maxAI_Offline : maxAI_Online;
  start_routine(CreBox());
  start_routine(CrePlayer());
  newGame();
}

void Control_Map::C_box(Vec3 position) { engine().spawn(kBoxTemplate, position, Quat::identity()); }

Vec3 Control_Map::random_box_position() {
  const int x = engine().random().range(-kBoxRange, kBoxRange);
  const int y = engine().random().range(-kBoxRange, kBoxRange);
  return {static_cast<float>(x), static_cast<float>(y), 0};
}

void Control_Map::newGame() {
  // Spawned directly, with no remote call, so these boxes are not sent to other peers.
  for (int i = 0; i < kInitialBoxes; ++i) C_box(random_box_position());
  after("setsendSata", kMessageHold, [this] { setsendSata(); });
}

void Control_Map::setsendSata() {
  if (room::RoomClient* rc = room()) rc->resume_queue();
}

bool Control_Map::few_boxes() const { return engine().count_with_tag(ScrBox::kTag) < kBoxCap; }

void Control_Map::send_box() {
  const Vec3 p = random_box_position();
  // Runs here at once and on every other peer; outside a room the room service drops it.
  if (room::NetworkView* v = view()) v->call_all(kBoxCall, {room::Vec3{p.x, p.y, p.z}});
}

Routine Control_Map::CreBox() {
  for (;;) {
    // The master client adds a second box each turn.
    if (in_room_as_master()) {
      if (few_boxes()) send_box();
      co_await wait_seconds(0.3f);
    }
    // While boxes are few, the master sends two every 1.4 s and another peer one every 1.1 s. When
    // there are enough, the short wait still has to run, since a pass without one would never give
    // the frame back.
    if (few_boxes()) {
      send_box();
      co_await wait_seconds(1);
      co_await wait_seconds(0.1f);
    } else {
      co_await wait_seconds(0.1f);
    }
  }
}

Routine Control_Map::CrePlayer() {
  for (;;) {
    room::RoomClient* rc = room();
    if (in_room_as_master() && engine().count_with_tag("Player") < static_cast<size_t>(std::max(MaxAI, 0))) {
      const auto draw = [this] { return random_square_point(engine().random(), kBotRange); };
      const Vec3 at = SpawnArea(engine()).choose(draw, kBotRange);
      const int drawn = engine().random().range(kBotNumberFirst, kBotNumberEnd);
      const std::string name = free_bot_name(kBotNamePrefix, drawn, fighter_names(engine()));
      rc->instantiate_room_object(kBotTemplate, at, Quat::identity(), 0, {name});
    }
    co_await wait_seconds(kBotInterval);
  }
}

}  // namespace rf
