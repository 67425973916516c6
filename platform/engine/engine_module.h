#pragma once
// A subsystem plugged into the engine's frame (room service, physics, renderer). The engine
// calls the hooks in frame order; a module never changes the world from another thread.
#include <string_view>

namespace rf {

class Engine;
class SceneObject;

class EngineModule {
 public:
  virtual ~EngineModule() = default;
  virtual void before_frame(Engine&) {}      // pump transports, deliver messages
  virtual void physics_step(Engine&) {}      // after routines, before after-frame calls
  virtual void after_frame(Engine&) {}       // send state for owned objects, flush
  virtual void draw(Engine&) {}              // window back ends only
  virtual void scene_loaded(Engine&, std::string_view /*scene*/) {}
  virtual void object_destroyed(Engine&, SceneObject&) {}
};

}  // namespace rf
