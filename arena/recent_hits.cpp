#include "arena/recent_hits.h"

namespace rf {

void RecentHits::record(room::ActorId actor, room::ViewId object, double now) {
  Entry* slot = nullptr;
  for (Entry& e : entries_) {
    if (e.at >= 0 && e.actor == actor && e.object == object) {
      e.at = now;  // a used pair stays used
      return;
    }
    // An empty entry first, else the oldest.
    if (!slot || (slot->at >= 0 && e.at < slot->at)) slot = &e;
  }
  *slot = Entry{actor, object, now, false};
}

bool RecentHits::seen(room::ActorId actor, double now) const {
  for (const Entry& e : entries_)
    if (e.actor == actor && fresh(e, now)) return true;
  return false;
}

room::ViewId RecentHits::take(room::ActorId actor, double now) {
  Entry* best = nullptr;
  for (Entry& e : entries_)
    if (e.actor == actor && !e.used && fresh(e, now) && (!best || e.at > best->at)) best = &e;
  if (!best) return 0;
  best->used = true;
  return best->object;
}

}  // namespace rf
