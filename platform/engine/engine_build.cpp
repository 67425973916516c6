// Building object trees from content: templates, scenes and their fields.
#include <nlohmann/json.hpp>

#include "engine.h"

namespace rf {

using nlohmann::json;

namespace {
// Depth starts at 0 and grows by one per template entry; plain children keep their parent's depth.
// Sixteen steps pass and the seventeenth throws, which ends a template that includes itself.
constexpr int kMaxNesting = 16;  // templates inside templates

std::string node_where(const std::string& file, const SceneObject& obj) { return file + ": object '" + obj.path() + "'"; }

// A two-number list gets z = 0, so [3, 4] reads as (3, 4, 0).
Vec3 read_vec3(const json& v, const std::string& where, const char* key) {
  if (!v.is_array() || v.size() < 2 || v.size() > 3) throw ContentError(where + " field '" + key + "': expected [x, y] or [x, y, z]");
  for (const auto& e : v)
    if (!e.is_number()) throw ContentError(where + " field '" + key + "': expected numbers");
  return {v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : 0.0f};
}
}  // namespace

void Engine::apply_node_fields(SceneObject& obj, const json& node, const std::string& where) {
  // Also lists keys that are read elsewhere, such as "children" and "template". A new key has to
  // be added here whichever function handles it, or content using it is refused.
  static const char* kKnown[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                 "components", "children", "template", "persistent"};
  for (auto it = node.begin(); it != node.end(); ++it) {
    bool known = false;
    for (const char* k : kKnown) known = known || it.key() == k;
    if (!known) throw ContentError(where + ": unknown key '" + it.key() + "'");
  }
  if (auto it = node.find("tag"); it != node.end()) {
    if (!it->is_string()) throw ContentError(where + " field 'tag': expected a string");
    obj.set_tag(it->get<std::string>());
  }
  if (auto it = node.find("layer"); it != node.end()) {
    // A value that is not a string becomes an empty optional, so it ends in the same error as an
    // unknown name.
    auto idx = it->is_string() ? layers_.index_of(it->get<std::string>()) : std::nullopt;
    if (!idx) throw ContentError(where + " field 'layer': unknown layer " + it->dump());
    obj.set_layer(*idx);
  }
  if (auto it = node.find("active"); it != node.end()) {
    if (!it->is_boolean()) throw ContentError(where + " field 'active': expected true or false");
    // Set directly, without any enable or disable calls: the object is unborn, and birth() works
    // out the effective state through refresh_active().
    obj.active_self_ = it->get<bool>();
  }
  if (auto it = node.find("persistent"); it != node.end()) obj.persistent_ = it->is_boolean() && it->get<bool>();
  if (auto it = node.find("position"); it != node.end()) obj.transform().set_local_position(read_vec3(*it, where, "position"));
  if (auto it = node.find("rotation"); it != node.end()) {
    if (!it->is_number()) throw ContentError(where + " field 'rotation': expected degrees about z");
    obj.transform().set_local_rotation(Quat::from_z_degrees(it->get<float>()));
  }
  if (auto it = node.find("scale"); it != node.end()) obj.transform().set_local_scale(read_vec3(*it, where, "scale"));
}

void Engine::build_components(SceneObject& obj, const json& node, const std::string& where, RefResolver& refs) {
  auto it = node.find("components");
  if (it == node.end()) return;
  if (!it->is_array()) throw ContentError(where + " field 'components': expected a list");
  for (const json& c : *it) {
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
      throw ContentError(where + ": a component without a \"type\"");
    const std::string type = c["type"].get<std::string>();
    // References read from the fields gather in refs and are resolved by the caller once the tree
    // is complete, so a field may name an object that is built later.
    FieldReader reader(c, where + " component '" + type + "'", layers_, refs);
    obj.attach(registry_.create(type, reader));
  }
}

// Returns an unborn tree without a parent. An entry with "template" first builds that template's
// root and then applies its own keys on top: plain fields override, while components and children
// are added to those the template brought.
SceneObject* Engine::build_node(const json& node, const std::string& file, RefResolver& refs, int depth) {
  if (depth > kMaxNesting) throw ContentError(file + ": templates nested too deeply (a template that includes itself?)");
  if (!node.is_object()) throw ContentError(file + ": an object entry must be a JSON object");
  SceneObject* obj = nullptr;
  if (auto t = node.find("template"); t != node.end()) {
    if (!t->is_string()) throw ContentError(file + " field 'template': expected a template name");
    const std::string name = t->get<std::string>();
    const std::string sub_file = "templates/" + name + ".json";
    RefResolver inner;  // paths inside the included template are relative to its own root
    obj = build_node(content_.template_tree(name), sub_file, inner, depth + 1);
    // Resolved before the outer entry adds anything of its own; the references of those additions
    // go to refs instead.
    inner.resolve(*obj);
    // Passes the template names upward, so check_template() also reports those found in nested
    // templates.
    refs.take_templates(inner);
  } else {
    std::string name = "Object";
    if (auto n = node.find("name"); n != node.end()) {
      if (!n->is_string()) throw ContentError(file + " field 'name': expected a string");
      name = n->get<std::string>();
    }
    // Counted before the object is made, so an entry that breaks the limit has no object of its
    // own to undo.
    content_.count_built(file);  // a template entry is counted as the objects inside it
    obj = new_object(name);
  }
  // Renames a template's root to the name given by the including entry, and does so before
  // node_where() so that error texts show that name.
  if (auto n = node.find("name"); n != node.end() && n->is_string()) obj->set_name(n->get<std::string>());
  try {
    const std::string where = node_where(file, *obj);
    apply_node_fields(*obj, node, where);
    build_components(*obj, node, where, refs);
    if (auto ch = node.find("children"); ch != node.end()) {
      if (!ch->is_array()) throw ContentError(where + " field 'children': expected a list");
      for (const json& c : *ch) {
        SceneObject* child = build_node(c, file, refs, depth);
        // Attached at once, so if a later sibling fails, discard_unborn() finds this child under
        // obj and removes it too.
        child->transform().set_parent(&obj->transform(), false);
      }
    }
  } catch (...) {
    discard_unborn(*obj);
    throw;
  }
  return obj;
}

// The counterpart of destroy_now() for trees that never reached birth(): no on_destroy and no
// module calls, because no behaviour was created. It leaves behaviours_ alone for the same reason,
// but the objects already hold list slots and tag entries, which must be cleared.
void Engine::discard_unborn(SceneObject& root) {
  std::vector<ObjectRef> order;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    order.push_back(o->ref());
    for (Transform* c : o->transform().children()) stack.push_back(&c->object());
  }
  // Walks backwards so that children are freed before the parents they detach from.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    SceneObject* o = it->get();
    if (!o) continue;
    unindex_tag(*o, o->tag());
    o->transform().detach_from_parent();
    o->transform().children_.clear();
    objects_[o->list_slot_] = nullptr;
    lists_dirty_ = true;
    store_.erase(o->id());
  }
}

SceneObject* Engine::spawn(std::string_view template_name, Vec3 position, Quat rotation, Transform* parent,
                           const BeforeCreate& before_create) {
  SceneObject* root = nullptr;
  try {
    const std::string file = "templates/" + std::string(template_name) + ".json";
    RefResolver refs;
    // Gives each spawn a fresh object budget; nested templates draw on the same one.
    content_.start_build();
    root = build_node(content_.template_tree(template_name), file, refs, 0);
    try {
      refs.resolve(*root);
    } catch (...) {
      discard_unborn(*root);
      throw;
    }
  } catch (const ContentError& e) {
    log_.error(std::string("cannot make \"") + std::string(template_name) + "\": " + e.what());
    return nullptr;
  }
  // Parenting comes first because position and rotation are world values and have to be applied
  // beneath the final parent.
  if (parent) root->transform().set_parent(parent, false);
  root->transform().set_position(position);
  root->transform().set_rotation(rotation);
  if (before_create) before_create(*root);
  birth(*root);
  // A creation call may already have destroyed the root, but destroy() only marks it, so the
  // pointer holds until the end of the frame.
  return root;
}

bool Engine::check_template(std::string_view template_name, std::string& error, std::vector<std::string>* named) {
  try {
    const std::string file = "templates/" + std::string(template_name) + ".json";
    RefResolver refs;
    SceneObject* root = build_node(content_.template_tree(template_name), file, refs, 0);
    try {
      refs.resolve(*root);
    } catch (...) {
      discard_unborn(*root);
      throw;
    }
    // The tree goes without ever passing through birth(), so no creation or destruction call runs.
    // Names are added to named only on success.
    discard_unborn(*root);
    if (named) named->insert(named->end(), refs.templates().begin(), refs.templates().end());
    return true;
  } catch (const ContentError& e) {
    error = e.what();
    return false;
  }
}

// ---------------------------------------------------------------- scenes

void Engine::load_scene(std::string name) { pending_scene_ = std::move(name); }

void Engine::carry_out_scene_load() {
  if (pending_scene_.empty()) return;
  std::string name = std::move(pending_scene_);
  // Cleared before the load, so a load_scene() made by a creation call in the new scene is kept
  // for the next end of frame.
  pending_scene_.clear();
  if (!load_scene_now(name)) log_.error("scene \"" + name + "\" could not be loaded; staying in \"" + scene_name_ + "\"");
}

bool Engine::load_scene_now(const std::string& name) {
  // Check the file before tearing the old scene down, so a bad name keeps the game running.
  try {
    // The parsed scene is cached, so build_scene() gets the same tree without reading the file
    // again.
    content_.scene(name);
  } catch (const ContentError& e) {
    log_.error(e.what());
    return false;
  }
  for (SceneObject* root : roots())
    if (!root->persistent_) destroy_now(*root);
  // The destruction calls above may have marked further objects, persistent ones included; they go
  // before the new scene is built.
  destroy_marked();
  compact_lists();
  const bool ok = build_scene(name);
  scene_name_ = name;
  scenes_loaded_.push_back(name);
  for (auto& m : modules_) m->scene_loaded(*this, name);
  return ok;
}

bool Engine::build_scene(const std::string& name) {
  const std::string file = "scenes/" + name + ".json";
  std::vector<SceneObject*> built;
  try {
    const json& scene = content_.scene(name);
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
      throw ContentError(file + ": expected {\"objects\": [...]}");
    // One resolver per root entry, so paths are resolved against the root they were written under.
    std::vector<RefResolver> resolvers(scene["objects"].size());
    content_.start_build();
    for (size_t i = 0; i < scene["objects"].size(); ++i) built.push_back(build_node(scene["objects"][i], file, resolvers[i], 0));
    // Starts only when all roots exist, so an object can refer to one listed later in the file;
    // find() serves paths that lead to other roots.
    for (size_t i = 0; i < built.size(); ++i)
      resolvers[i].resolve(*built[i], [this](std::string_view path) { return find(path); });
  } catch (const ContentError& e) {
    // Holds finished roots only; build_node() has already discarded the entry that failed.
    for (SceneObject* o : built) discard_unborn(*o);
    log_.error(e.what());
    return false;
  }
  // No creation call runs until the whole scene is built and its references are resolved, so a
  // content error cannot leave half a scene running.
  for (SceneObject* o : built) birth(*o);
  return true;
}

}  // namespace rf
