#pragma once
// A short, bounded memory of bullet hits on this peer's copies, the evidence behind two decisions
// other peers ask for: handing a bot (or a bot's unit) to a player, and rewarding a kill. A player
// gets a bot only if its bullets hit the bot here lately, and "AddScore" from a peer counts only
// for an object of that peer's that this fighter's bullets hit here lately, once per object.
// Each entry is one (actor, object) pair with the time of its latest hit; the oldest goes first
// when the memory is full, so a flood of hits costs a fixed amount and forgets only old evidence.
#include <array>
#include <cstddef>

#include "platform/roomlogic/wire_types.h"

namespace rf {

class RecentHits {
 public:
  // Seconds a hit stays evidence: it covers the round trip and the copies' drift (a bullet meets a
  // copy up to a transform delay later than on the shooter's peer), and little more.
  static constexpr double kWindow = 3;
  static constexpr size_t kCapacity = 24;

  // A hit at `now` (unscaled seconds) involving `actor` and object `object` (0: any).
  void record(room::ActorId actor, room::ViewId object, double now);
  // True when `actor` hit within the window (kWindow seconds before `now`, inclusive).
  bool seen(room::ActorId actor, double now) const;
  // Consumes the evidence for one credit to `actor`: the newest unused hit of `actor` within the
  // window. An object taken once stays used while it is remembered, however often it is hit again.
  // Returns the object, or 0 when there was nothing to take.
  room::ViewId take(room::ActorId actor, double now);

 private:
  struct Entry {
    room::ActorId actor = 0;
    room::ViewId object = 0;
    double at = -1;  // -1: empty
    bool used = false;
  };
  bool fresh(const Entry& e, double now) const { return e.at >= 0 && now - e.at <= kWindow; }
  std::array<Entry, kCapacity> entries_{};
};

}  // namespace rf
