#pragma once
// Base of everything attached to a scene object. Life-cycle hooks default to empty:
//   on_create     when the object is loaded with a scene or made from a template (fields are set)
//   on_enable     when the object becomes active (also right after on_create if it is active)
//   on_start      once, before the first on_frame
//   on_frame      every frame while active and enabled
//   on_after_frame after all per-frame work of the frame
//   on_contact    a trigger contact begins with `other`
//   on_destroy    before the object is freed at the end of the frame
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "object_store.h"
#include "routine.h"
#include "scene_object.h"

namespace rf {

class Engine;
namespace room {
class RoomClient;
}

class Behaviour {
 public:
  virtual ~Behaviour() = default;

  SceneObject& object() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  Engine& engine() const { return object_->engine(); }
  // The room service plugged into this engine; null when none is. Defined beside the room client
  // (platform/room), which every library that calls it links.
  room::RoomClient* room() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool active_and_enabled() const { return enabled_ && object_->active(); }

  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void on_start() {}
  virtual void on_frame() {}
  virtual void on_after_frame() {}
  virtual void on_contact(SceneObject& /*other*/) {}
  virtual void on_destroy() {}
  virtual void on_application_pause(bool /*paused*/) {}

  // Named invocations on game time.
  void after(std::string name, float delay, std::function<void()> fn);
  void every(std::string name, float delay, float period, std::function<void()> fn);
  bool is_pending(std::string_view name) const;
  void cancel(std::string_view name);
  // Starts a waiting routine; its first step has already run when this returns.
  void start_routine(Routine routine);

  // Actions callable by name from content (button listeners, UI scripts).
  void expose(std::string name, std::function<void()> fn);
  bool run_action(std::string_view name);

 protected:
  // Components that never act per frame (sprites, labels, colliders) opt out of the frame walk.
  void skip_frame_calls() { frame_calls_ = false; }

 private:
  friend class SceneObject;
  friend class Engine;
  bool frame_calls_ = true;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool created_ = false;
  size_t frame_slot_ = 0;  // index in the engine's frame list
  std::vector<std::pair<std::string, std::function<void()>>> actions_;
};

// A component that only holds state (sprites, labels, colliders): never called per frame.
class PassiveComponent : public Behaviour {
 protected:
  PassiveComponent() { skip_frame_calls(); }
};

template <class T>
Ref<T>::Ref(T* ptr) : object_(ptr ? ptr->object().ref() : ObjectRef()), ptr_(ptr) {}

template <class T>
Ref<T> ref_to(T* behaviour) {
  return Ref<T>(behaviour);
}

}  // namespace rf
