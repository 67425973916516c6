/*
 * Takes the bridge's due messages once per call and offers each to the receivers on the root
 * objects it names. Receivers are looked up afresh for each message, so one message's effects on
 * the scene decide who gets the next.
 */
#include "platform/ads/host_messages.h"

#include <vector>

#include "platform/ads/ad_bridge.h"

namespace rf::ads {
namespace {

// The receivers of one message, found before any runs: a receiver may change the scene.
std::vector<Ref<Behaviour>> receivers_named(Engine& engine, const std::string& name) {
  std::vector<Ref<Behaviour>> out;
  for (SceneObject* root : engine.roots()) {
    if (root->name() != name || !root->active() || root->marked_for_destroy()) continue;
    for (const auto& b : root->behaviours())
      if (dynamic_cast<HostMessageReceiver*>(b.get())) out.push_back(ref_to(b.get()));
  }
  return out;
}

bool deliver(Engine& engine, const HostMessage& m) {
  bool taken = false;
  for (const Ref<Behaviour>& r : receivers_named(engine, m.object)) {
    Behaviour* b = r.get();
    // An earlier receiver of the same message may have destroyed this one or its object.
    if (!b || b->object().marked_for_destroy()) continue;
    // The call stands before the || so that later receivers still hear a message already taken.
    taken = dynamic_cast<HostMessageReceiver*>(b)->on_host_message(m.method, m.argument) || taken;
  }
  return taken;
}

}  // namespace

void deliver_host_messages(Engine& engine) {
  AdBridge* bridge = engine.singletons().get<AdBridge>();
  if (!bridge) return;
  std::vector<HostMessage> due;
  bridge->take_messages(engine.clock().unscaled_time(), due);
  for (const HostMessage& m : due)
    if (!deliver(engine, m)) engine.log().warning("ad host: nobody on \"" + m.object + "\" takes " + m.method);
}

}  // namespace rf::ads
