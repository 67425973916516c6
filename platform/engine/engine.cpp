/*
 * Runs the life cycle of objects and the frame loop. The store owns the objects; objects_,
 * behaviours_ and the tag index hold plain pointers to what lives there. frame() drives modules,
 * behaviours and the scheduler in a fixed order and ends with destruction and a pending scene
 * load. destroy() only marks an object, destroy_now() frees it and leaves null slots in the two
 * lists, and compact_lists() closes those gaps later, so loops that walk the lists by index can
 * run while objects come and go.
 */
#include "engine.h"

#include <algorithm>

#include "camera.h"
#include "memory_preference_store.h"

namespace rf {
namespace {
// Without a layer table from content, every object is on "Default" and every pair touches.
Layers default_layers() {
  std::string unused;
  return *Layers::from_names({"Default"}, unused);
}
}  // namespace

// The initialisers lean on the declaration order in the class: scheduler_ needs clock_, while
// random_ and content_ read config_. Null prefs fall back to a store in memory.
Engine::Engine(EngineConfig config, std::unique_ptr<PreferenceStore> prefs)
    : config_(std::move(config)),
      scheduler_(clock_),
      random_(config_.seed),
      prefs_(prefs ? std::move(prefs) : std::make_unique<MemoryPreferenceStore>()),
      content_(config_.content_root),
      layers_(default_layers()) {
  register_engine_components(registry_);
}

Engine::~Engine() {
  // Tear objects down in creation order so behaviours see their own world while they go.
  for (const ObjectRef& r : all_refs())
    if (SceneObject* o = r.get(); o && !o->transform().parent()) destroy_now(*o);
  // Modules go last because destroy_now() calls object_destroyed on them for each object above.
  modules_.clear();
}

// ---------------------------------------------------------------- objects

SceneObject* Engine::new_object(std::string name) {
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject* obj = owned.get();
  obj->id_ = store_.insert(std::move(owned));
  // Serials only grow, so sorting a tag list by serial gives creation order.
  obj->serial_ = next_serial_++;
  obj->list_slot_ = objects_.size();
  objects_.push_back(obj);
  index_tag(*obj);
  return obj;
}

SceneObject* Engine::create_object(std::string name, Transform* parent) {
  SceneObject* obj = new_object(std::move(name));
  if (parent) obj->transform().set_parent(parent, false);
  obj->refresh_active(false);
  obj->born_ = true;
  return obj;
}

void Engine::behaviour_born(Behaviour& b) {
  b.frame_slot_ = behaviours_.size();
  behaviours_.push_back(&b);
  unstarted_.push_back(Ref<Behaviour>(b.object().ref(), &b));
  // Set before on_create, so a for_each_behaviour() pass started inside that call already includes
  // this behaviour.
  b.created_ = true;
  b.on_create();
  if (b.active_and_enabled() && store_.get(b.object().id())) b.on_enable();
}

// Works in two passes: every object of the tree gets its active state and born_ flag before the
// first on_create runs, so a creation call never meets a relative that is still unborn.
void Engine::birth(SceneObject& root) {
  // Pre-order: parents are created before their children, like a scene loads.
  std::vector<SceneObject*> order;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    order.push_back(o);
    const auto& ch = o->transform().children();
    // Pushed in reverse so the stack pops siblings in their own order: a root with children A and
    // B yields root, A, everything under A, then B.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->object());
  }
  for (SceneObject* o : order) {
    o->refresh_active(false);
    o->born_ = true;
  }
  // A creation call may destroy things, which only takes effect at the end of the frame.
  for (SceneObject* o : order)
    for (size_t i = 0; i < o->behaviours_.size(); ++i) behaviour_born(*o->behaviours_[i]);
}

void Engine::destroy(SceneObject* object, float delay) {
  if (!object || object->doomed_) return;
  if (delay > 0) {
    // The timer holds a ref instead of a pointer: if the object is gone when it fires, get() gives
    // null and the inner call returns at once. The object is not doomed while it waits, so an
    // immediate destroy() can still overtake the timer.
    const ObjectRef ref = object->ref();
    scheduler_.after(nullptr, "destroy", delay, [this, ref] { destroy(ref.get(), 0); });
    return;
  }
  object->doomed_ = true;
  doomed_.push_back(object->ref());
}

std::vector<SceneObject*> Engine::find_with_tag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  // index_tag() leaves untagged objects out of by_tag_, so this one tag needs a scan of the whole
  // object list.
  if (tag == kUntagged) {
    for (SceneObject* o : objects_)
      if (o && o->active() && o->tag() == kUntagged) out.push_back(o);
    return out;
  }
  auto it = by_tag_.find(std::string(tag));
  if (it == by_tag_.end()) return out;
  out.reserve(it->second.size());
  for (SceneObject* o : it->second)
    if (o->active()) out.push_back(o);
  return out;
}

size_t Engine::count_with_tag(std::string_view tag) const {
  if (tag == kUntagged) return find_with_tag(tag).size();
  auto it = by_tag_.find(std::string(tag));
  if (it == by_tag_.end()) return 0;
  return static_cast<size_t>(std::count_if(it->second.begin(), it->second.end(), [](SceneObject* o) { return o->active(); }));
}

void Engine::index_tag(SceneObject& obj) {
  // Most objects are untagged and nobody searches for them: keep them out of the index.
  if (obj.tag() == kUntagged) return;
  auto& list = by_tag_[obj.tag()];
  // An older object may receive its tag late, so appending would break creation order. With
  // serials 3 and 9 listed, serial 5 goes between them.
  auto pos = std::lower_bound(list.begin(), list.end(), obj.serial(),
                              [](SceneObject* o, uint64_t s) { return o->serial() < s; });
  list.insert(pos, &obj);
}

void Engine::unindex_tag(SceneObject& obj, const std::string& tag) {
  if (tag == kUntagged) return;
  auto it = by_tag_.find(tag);
  if (it == by_tag_.end()) return;
  auto& list = it->second;
  auto pos = std::lower_bound(list.begin(), list.end(), obj.serial(),
                              [](SceneObject* o, uint64_t s) { return o->serial() < s; });
  // lower_bound gives the first serial that is not smaller, which may belong to another object;
  // the pointer check leaves the list alone when obj is not in it.
  if (pos != list.end() && *pos == &obj) list.erase(pos);
}

// Expects obj to carry its new tag already: the old list is found through old_tag, the new one
// through obj.tag().
void Engine::retag(SceneObject& obj, const std::string& old_tag) {
  unindex_tag(obj, old_tag);
  index_tag(obj);
}

void Engine::active_changed(SceneObject& obj, bool now_active) {
  for (size_t i = 0; i < obj.behaviours_.size(); ++i) {
    Behaviour& b = *obj.behaviours_[i];
    // A behaviour not yet created is skipped here; behaviour_born() gives it its first on_enable
    // after on_create.
    if (!b.created_ || !b.enabled()) continue;
    if (now_active)
      b.on_enable();
    else
      b.on_disable();
  }
}

std::vector<SceneObject*> Engine::roots() const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : objects_)
    if (o && !o->transform().parent()) out.push_back(o);
  return out;
}

// A single leading slash is optional. For "/A/B" the root name is "A" and the rest is "B". Several
// roots may share a name, so one that lacks the rest of the path does not end the search.
SceneObject* Engine::find(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  const std::string_view root_name = path.substr(0, slash);
  for (SceneObject* o : objects_) {
    if (!o || o->transform().parent() || o->name() != root_name) continue;
    if (slash == std::string_view::npos) return o;
    if (Transform* t = o->transform().find(path.substr(slash + 1))) return &t->object();
  }
  return nullptr;
}

Camera* Engine::main_camera() const {
  for (SceneObject* o : find_with_tag("MainCamera"))
    if (auto* c = o->get<Camera>(); c && c->draws_on_screen()) return c;
  return nullptr;
}

std::vector<CameraBase*> Engine::texture_cameras() const {
  std::vector<CameraBase*> out;
  for (SceneObject* o : objects_) {
    if (!o || !o->active()) continue;
    for (const auto& b : o->behaviours())
      if (auto* c = dynamic_cast<CameraBase*>(b.get()); c && c->enabled() && !c->draws_on_screen()) out.push_back(c);
  }
  return out;
}

void Engine::set_application_paused(bool paused) {
  for_each_behaviour([paused](Behaviour& b) { b.on_application_pause(paused); });
}

void Engine::add_module(std::unique_ptr<EngineModule> module) { modules_.push_back(std::move(module)); }

// Hands out refs because destroying one object also frees its children, which may come later in
// the same list.
std::vector<ObjectRef> Engine::all_refs() const {
  std::vector<ObjectRef> out;
  out.reserve(objects_.size());
  for (SceneObject* o : objects_)
    if (o) out.push_back(o->ref());
  return out;
}

// ---------------------------------------------------------------- frames

void Engine::frame() {
  graphics_.begin_frame();
  // Time moves before any module or behaviour runs, so all of them work with the same frame's
  // time.
  clock_.advance(config_.step);
  for (auto& m : modules_) m->before_frame(*this);
  run_starts();
  run_frame_calls();
  scheduler_.run_due();
  for (auto& m : modules_) m->physics_step(*this);
  run_after_frame_calls();
  for (auto& m : modules_) m->after_frame(*this);
  for (auto& m : modules_) m->draw(*this);
  input_.end_frame();
  // Kept last, so an object marked during the frame stays in the world through physics and
  // drawing.
  end_of_frame();
}

void Engine::run_starts() {
  // Index loop: a start may create behaviours, which start in this same pass. Inactive ones
  // wait in the list until they are activated.
  std::vector<Ref<Behaviour>> waiting;
  for (size_t i = 0; i < unstarted_.size(); ++i) {
    Behaviour* b = unstarted_[i].get();
    if (!b || b->started_) continue;
    if (!b->active_and_enabled()) {
      waiting.push_back(unstarted_[i]);
      continue;
    }
    b->started_ = true;
    b->on_start();
  }
  // The list may have grown during the loop. Swapping in waiting drops started and destroyed
  // entries and keeps the inactive ones for a later pass.
  unstarted_.swap(waiting);
}

void Engine::for_each_behaviour(const std::function<void(Behaviour&)>& fn) {
  // The size is fixed up front so behaviours born during fn are left out. Entries are read by
  // index because such births may reallocate the vector, and destroyed ones read as null.
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i)
    if (Behaviour* b = behaviours_[i]; b && b->created_) fn(*b);
}

void Engine::run_frame_calls() {
  const size_t n = behaviours_.size();  // behaviours made this frame wait for the next
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b && b->frame_calls_ && b->started_ && b->active_and_enabled()) b->on_frame();
  }
}

void Engine::run_after_frame_calls() {
  // This count can include behaviours born in on_frame, but started_ holds them back until
  // run_starts() has reached them.
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b && b->frame_calls_ && b->started_ && b->active_and_enabled()) b->on_after_frame();
  }
}

void Engine::end_of_frame() {
  // Destruction comes first, so a scene requested from an on_destroy call here is still loaded at
  // the end of this frame.
  destroy_marked();
  carry_out_scene_load();
}

void Engine::destroy_marked() {
  // A destruction call may mark more objects; loop until none is left.
  while (!doomed_.empty()) {
    std::vector<ObjectRef> batch;
    // Swapping empties doomed_, so destruction calls can add to it while this loop walks its own
    // batch. An object already freed along with its parent gives a null ref and is skipped.
    batch.swap(doomed_);
    for (const ObjectRef& r : batch)
      if (SceneObject* o = r.get()) destroy_now(*o);
  }
  compact_lists();
}

// Erasing shifts entries, so the stored slots are rewritten: in [a, null, c], c moves from slot 2
// to slot 1. destroy_now() clears entries by these slots. Must not run inside a loop over either
// list, whose saved count would then reach past the end.
void Engine::compact_lists() {
  if (!lists_dirty_) return;
  lists_dirty_ = false;
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
  for (size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->frame_slot_ = i;
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->list_slot_ = i;
}

// Makes all destruction calls for the subtree first and frees the objects in a second pass, so
// on_destroy can still reach parents, children and siblings.
void Engine::destroy_now(SceneObject& root) {
  // Gather the subtree first: destruction calls must not see a half-torn hierarchy.
  std::vector<ObjectRef> order;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    order.push_back(o->ref());
    for (Transform* c : o->transform().children()) stack.push_back(&c->object());
  }
  for (const ObjectRef& r : order) {
    SceneObject* o = r.get();
    if (!o) continue;
    for (auto& b : o->behaviours_) {
      if (b->created_) b->on_destroy();
      scheduler_.forget(b.get());
    }
    for (auto& m : modules_) m->object_destroyed(*this, *o);
  }
  // Children are freed before their parents.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    SceneObject* o = it->get();
    if (!o) continue;
    // Only created behaviours were given a slot in behaviours_; for the others frame_slot_ points
    // at nothing of theirs.
    for (auto& b : o->behaviours_)
      if (b->created_) behaviours_[b->frame_slot_] = nullptr;
    unindex_tag(*o, o->tag());
    o->transform().detach_from_parent();
    // A child attached during the destruction calls is not in order and outlives this object.
    // Clearing its parent pointer turns it into a root and keeps it from pointing at freed memory.
    for (Transform* c : o->transform().children()) c->parent_ = nullptr;
    o->transform().children_.clear();
    objects_[o->list_slot_] = nullptr;
    lists_dirty_ = true;
    // Erasing from the store frees the object, so everything that reads o has to come before this.
    store_.erase(o->id());
  }
}

}  // namespace rf
