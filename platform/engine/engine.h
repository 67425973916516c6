#pragma once
// The engine: one thread, one frame at a time. Owns the scene objects, the clock, the
// scheduler, input, the preference store, the content library and the plugged-in modules.
//
// A frame: modules' before_frame (room messages) -> starts -> on_frame -> invocations and
// routines -> physics -> on_after_frame -> modules' after_frame (sends) -> draw -> end of frame
// (marked objects destroyed, then a pending scene load).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "behaviour.h"
#include "component_registry.h"
#include "content_library.h"
#include "debug_log.h"
#include "display_settings.h"
#include "engine_module.h"
#include "engine_singletons.h"
#include "frame_clock.h"
#include "graphics.h"
#include "input.h"
#include "layers.h"
#include "object_store.h"
#include "preference_store.h"
#include "random.h"
#include "scene_object.h"
#include "scheduler.h"

namespace rf {

class Camera;
class CameraBase;

// What the game runs on: a phone (Android, iPhone), a web page or a desktop.
enum class PlatformKind { desktop, android, ios, web };

struct EngineConfig {
  std::string content_root;  // folder holding templates/, scenes/, resources/
  uint64_t seed = 1;
  double step = 1.0 / 60.0;  // seconds of unscaled time per frame
  PlatformKind platform = PlatformKind::desktop;
};

class Engine {
 public:
  using BeforeCreate = std::function<void(SceneObject& root)>;

  explicit Engine(EngineConfig config = {}, std::unique_ptr<PreferenceStore> prefs = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- objects ---
  // An empty object, created at once.
  SceneObject* create_object(std::string name, Transform* parent = nullptr);
  // Makes an object tree from a template at a world position and rotation. `before_create`
  // runs after the tree and its fields exist and before any creation call (network views use it).
  // Returns null, with an error in the log, when the template is missing or broken.
  SceneObject* spawn(std::string_view template_name, Vec3 position = {}, Quat rotation = {},
                     Transform* parent = nullptr, const BeforeCreate& before_create = {});
  // Builds the template's tree and throws it away, to prove it loads: false with the fault in
  // `error`. Template names its fields hold are added to `named`. Creates no behaviour, but
  // uses (and frees) object slots, so start-up checks run it on a scratch engine.
  [[nodiscard]] bool check_template(std::string_view template_name, std::string& error, std::vector<std::string>* named = nullptr);
  // Marks the object (and its children) for destruction at the end of the frame, or after `delay`.
  void destroy(SceneObject* object, float delay = 0);
  void destroy(ObjectRef object, float delay = 0) { destroy(object.get(), delay); }

  SceneObject* get(ObjectId id) const { return store_.get(id); }
  const ObjectStore& store() const { return store_; }
  size_t object_count() const { return store_.size(); }
  // Active objects with the tag, in creation order.
  std::vector<SceneObject*> find_with_tag(std::string_view tag) const;
  size_t count_with_tag(std::string_view tag) const;
  // Looks an object up by its path of names from a root, "CustomCanvas/Panel/RewardDialog".
  SceneObject* find(std::string_view path) const;
  std::vector<SceneObject*> roots() const;
  // The camera that draws on the screen: the first active object tagged "MainCamera" whose
  // camera has no target texture.
  Camera* main_camera() const;
  // Every enabled camera of an active object that draws into a texture, in creation order.
  std::vector<CameraBase*> texture_cameras() const;

  // --- scenes ---
  // Replaces the scene at the end of the frame; persistent objects stay.
  void load_scene(std::string name);
  // Loads at once (start-up); false with an error logged when the scene cannot be built.
  [[nodiscard]] bool load_scene_now(const std::string& name);
  const std::string& scene_name() const { return scene_name_; }
  const std::vector<std::string>& scenes_loaded() const { return scenes_loaded_; }
  bool scene_load_pending() const { return !pending_scene_.empty(); }

  // --- frames ---
  void frame();
  double step() const { return config_.step; }

  // --- services ---
  FrameClock& clock() { return clock_; }
  const FrameClock& clock() const { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  Input& input() { return input_; }
  DebugLog& log() { return log_; }
  Random& random() { return random_; }
  // Render textures and instanced drawing (graphics.h).
  Graphics& graphics() { return graphics_; }
  const Graphics& graphics() const { return graphics_; }
  PreferenceStore& prefs() { return *prefs_; }
  ContentLibrary& content() { return content_; }
  ComponentRegistry& registry() { return registry_; }
  // The one layer table (names and which pairs touch); physics takes its copy from here.
  const Layers& layers() const { return layers_; }
  void set_layers(Layers layers) { layers_ = std::move(layers); }
  int layer(std::string_view name) const { return layers_.index_of(name).value_or(0); }
  // The game's per-engine singletons (see engine_singletons.h).
  EngineSingletons& singletons() { return singletons_; }
  const EngineSingletons& singletons() const { return singletons_; }
  PlatformKind platform() const { return config_.platform; }
  // Vertical sync and target frame rate for a window back end (display_settings.h).
  DisplaySettings& display() { return display_; }
  const DisplaySettings& display() const { return display_; }
  // Whether the device reports internet reachability (carrier data or local network).
  bool internet_reachable() const { return internet_reachable_; }
  void set_internet_reachable(bool on) { internet_reachable_ = on; }

  // Calls `fn` for every created behaviour, in creation order (behaviours made meanwhile wait).
  void for_each_behaviour(const std::function<void(Behaviour&)>& fn);
  // Tells every behaviour that the application was paused or resumed.
  void set_application_paused(bool paused);

  // --- modules ---
  void add_module(std::unique_ptr<EngineModule> module);
  template <class T>
  T* module() const {
    for (auto& m : modules_)
      if (auto* t = dynamic_cast<T*>(m.get())) return t;
    return nullptr;
  }

 private:
  friend class SceneObject;
  SceneObject* new_object(std::string name);
  SceneObject* build_node(const nlohmann::json& node, const std::string& file, RefResolver& refs, int depth);
  void apply_node_fields(SceneObject& obj, const nlohmann::json& node, const std::string& where);
  void build_components(SceneObject& obj, const nlohmann::json& node, const std::string& where, RefResolver& refs);
  void birth(SceneObject& root);
  void behaviour_born(Behaviour& b);
  void discard_unborn(SceneObject& root);
  void run_starts();
  void run_frame_calls();
  void run_after_frame_calls();
  void end_of_frame();
  void destroy_marked();
  void destroy_now(SceneObject& root);
  void compact_lists();
  std::vector<ObjectRef> all_refs() const;
  void carry_out_scene_load();
  [[nodiscard]] bool build_scene(const std::string& name);
  void retag(SceneObject& obj, const std::string& old_tag);
  void index_tag(SceneObject& obj);
  void unindex_tag(SceneObject& obj, const std::string& tag);
  void active_changed(SceneObject& obj, bool now_active);

  static constexpr std::string_view kUntagged = "Untagged";

  EngineConfig config_;
  ObjectStore store_;
  FrameClock clock_;
  Scheduler scheduler_;
  Input input_;
  DebugLog log_;
  Random random_;
  Graphics graphics_;
  std::unique_ptr<PreferenceStore> prefs_;
  ContentLibrary content_;
  ComponentRegistry registry_;
  Layers layers_;
  EngineSingletons singletons_;
  DisplaySettings display_;
  std::vector<std::unique_ptr<EngineModule>> modules_;

  uint64_t next_serial_ = 1;
  std::vector<SceneObject*> objects_;           // creation order; compacted after destruction
  std::vector<Behaviour*> behaviours_;          // creation order; null once destroyed
  std::vector<Ref<Behaviour>> unstarted_;       // created, waiting for their start
  std::unordered_map<std::string, std::vector<SceneObject*>> by_tag_;  // creation order
  std::vector<ObjectRef> doomed_;
  bool lists_dirty_ = false;
  bool internet_reachable_ = true;
  std::string scene_name_, pending_scene_;
  std::vector<std::string> scenes_loaded_;
};

// Registers the engine's own component types (camera, sprite, animator, sound, UI controls).
void register_engine_components(ComponentRegistry& registry);

}  // namespace rf
