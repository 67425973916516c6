#pragma once
// The arena spawner: scatters the initial boxes on every peer, keeps the box supply topped up
// through the remote call "C_box" (which every peer runs, so later boxes stand at the same place
// everywhere), adds bots on the master client up to the fighter limit, and holds the room
// service's messages for its first second.
#include <cstdint>

#include "platform/engine/behaviour.h"
#include "platform/engine/routine.h"

namespace rf::room {
class NetworkView;
class RoomClient;
}  // namespace rf::room

namespace rf {

class Control_Map : public Behaviour {
 public:
  static constexpr int kInitialBoxes = 100;
  static constexpr size_t kBoxCap = 200;    // another "C_box" only below this many boxes
  // A remote "C_box" is taken only below this many boxes here. Every peer tops up while it sees fewer
  // than kBoxCap, and peers' counts drift apart, so the ceiling leaves room for eight peers' share.
  static constexpr size_t kMaxPeers = 8;
  static constexpr size_t kBoxSlackPerPeer = 25;
  static constexpr size_t kBoxCeiling = kBoxCap + kMaxPeers * kBoxSlackPerPeer;
  static constexpr int kBoxRange = 200;     // box coordinates -200..199
  static constexpr int kBotRange = 180;     // bot coordinates -180..179
  static constexpr float kBotInterval = 2;  // seconds between bot checks
  static constexpr float kMessageHold = 1;  // seconds the message queue is held at start
  static constexpr const char* kBoxCall = "C_box";
  static constexpr const char* kBotTemplate = "AI001";
  static constexpr const char* kBoxTemplate = "Box";
  static constexpr const char* kBotNamePrefix = "敌人";

  int maxAI_Online = 0;
  int maxAI_Offline = 0;
  int MaxAI = 0;  // the limit in force, chosen at start

  // Makes a box at `position` on this peer (the target of "C_box").
  void C_box(Vec3 position);
  void newGame();
  void setsendSata();
  Routine CreBox();
  Routine CrePlayer();

  // Remote "C_box" calls refused for a bad argument or above the box ceiling.
  uint64_t dropped_calls() const { return dropped_calls_; }

  void on_create() override;
  void on_start() override;

 private:
  room::NetworkView* view() const;
  bool in_room_as_master() const;
  bool few_boxes() const;
  void send_box();
  Vec3 random_box_position();
  uint64_t dropped_calls_ = 0;
};

}  // namespace rf
