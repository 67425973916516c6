#include "field_reader.h"

#include <algorithm>

#include "scene_object.h"

namespace rf {

using nlohmann::json;

void RefResolver::defer(std::string where, std::string path, Fill fill) {
  pending_.push_back({std::move(where), std::move(path), std::move(fill)});
}

// Paths arrive without their '@'. A leading '/' goes to the finder, an empty path means `root`
// itself, and anything else is searched from the root's transform. Without a finder, a '/' path
// fails like an unknown one. A fill must not defer further references, since that would grow
// `pending_` while it is being walked.
void RefResolver::resolve(SceneObject& root, const Finder& absolute) {
  for (auto& p : pending_) {
    SceneObject* target = nullptr;
    if (!p.path.empty() && p.path[0] == '/') {
      if (absolute) target = absolute(p.path);
    } else if (p.path.empty()) {
      target = &root;
    } else if (Transform* t = root.transform().find(p.path)) {
      target = &t->object();
    }
    if (!target) throw ContentError(p.where + ": no object at path \"" + p.path + "\"");
    p.fill(target);
  }
  // Reached only when every path resolved; after a throw the entries remain, including those whose
  // fills already ran.
  pending_.clear();
}

// Moves only template names, keeping duplicates; pending references stay with `from`.
void RefResolver::take_templates(RefResolver& from) {
  templates_.insert(templates_.end(), from.templates_.begin(), from.templates_.end());
  from.templates_.clear();
}

// The fields, layers and resolver are held by reference and must outlive the reader.
FieldReader::FieldReader(const json& fields, std::string where, const Layers& layers, RefResolver& refs)
    : fields_(fields), where_(std::move(where)), layers_(layers), refs_(refs) {}

void FieldReader::fail(std::string_view key, std::string_view what) const {
  throw ContentError(where_ + " field '" + std::string(key) + "': " + std::string(what));
}

const json* FieldReader::find(std::string_view key) {
  auto it = fields_.find(key);
  if (it == fields_.end()) return nullptr;
  // Only keys present can be unknown, so only those are remembered, by their place in the tree: no
  // string is copied for each field of each object a template builds.
  seen_.push_back(&it.key());
  return &*it;
}

// Does not record the key, so a required field still needs its own read to get past `finish`.
void FieldReader::require(std::string_view key) const {
  if (!fields_.contains(key)) fail(key, "missing");
}

void FieldReader::finish() const {
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    if (it.key() == "type") continue;
    if (std::find(seen_.begin(), seen_.end(), &it.key()) == seen_.end()) fail(it.key(), "unknown field");
  }
}

void FieldReader::read(std::string_view key, int& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_number_integer()) fail(key, "expected a whole number");
  // Fetched as 64 bits so the range test sees the real number: 3000000000 is refused instead of
  // being cut down to an int.
  const auto n = v->get<int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) fail(key, "out of range");
  out = static_cast<int>(n);
}

void FieldReader::read(std::string_view key, float& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_number()) fail(key, "expected a number");
  out = v->get<float>();
}

void FieldReader::read(std::string_view key, bool& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_boolean()) fail(key, "expected true or false");
  out = v->get<bool>();
}

void FieldReader::read(std::string_view key, std::string& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_string()) fail(key, "expected a string");
  out = v->get<std::string>();
}

void FieldReader::read(std::string_view key, Vec3& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_array() || v->size() < 2 || v->size() > 3) fail(key, "expected [x, y] or [x, y, z]");
  for (const auto& e : *v)
    if (!e.is_number()) fail(key, "expected numbers");
  // Two numbers set z to 0 rather than keeping the old z: [4, 5] gives (4, 5, 0).
  out = {(*v)[0].get<float>(), (*v)[1].get<float>(), v->size() == 3 ? (*v)[2].get<float>() : 0.0f};
}

void FieldReader::read(std::string_view key, TemplateRef& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_string()) fail(key, "expected a template name");
  out.name = v->get<std::string>();
  if (!out.name.empty()) refs_.note_template(out.name);
}

void FieldReader::read(std::string_view key, KeyCode& out) {
  const json* v = find(key);
  if (!v) return;
  // Stays empty for an unknown name or number and for any other JSON type, so one check below
  // covers them all.
  std::optional<KeyCode> k;
  if (v->is_string()) k = key_from_name(v->get<std::string>());
  if (v->is_number_integer()) k = key_from_number(v->get<int>());
  if (!k) fail(key, "unknown key code");
  out = *k;
}

void FieldReader::read(std::string_view key, std::vector<KeyCode>& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_array()) fail(key, "expected a list of key codes");
  // A list that is present replaces the old contents, so an empty one clears them.
  out.clear();
  for (const auto& e : *v) {
    std::optional<KeyCode> k;
    if (e.is_string()) k = key_from_name(e.get<std::string>());
    if (e.is_number_integer()) k = key_from_number(e.get<int>());
    if (!k) fail(key, "unknown key code " + e.dump());
    out.push_back(*k);
  }
}

void FieldReader::read(std::string_view key, std::vector<std::string>& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_array()) fail(key, "expected a list of strings");
  out.clear();
  for (const auto& e : *v) {
    if (!e.is_string()) fail(key, "expected strings");
    out.push_back(e.get<std::string>());
  }
}

void FieldReader::read(std::string_view key, std::vector<float>& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_array()) fail(key, "expected a list of numbers");
  out.clear();
  for (const auto& e : *v) {
    if (!e.is_number()) fail(key, "expected numbers");
    out.push_back(e.get<float>());
  }
}

void FieldReader::read(std::string_view key, ObjectRef& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_string() || v->get<std::string>().empty() || v->get<std::string>()[0] != '@')
    fail(key, "expected an object path starting with '@'");
  refs_.defer(where_ + " field '" + std::string(key) + "'", v->get<std::string>().substr(1),
              [&out](SceneObject* target) { out = target->ref(); });
}

void FieldReader::read(std::string_view key, std::vector<ObjectRef>& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_array()) fail(key, "expected a list of object paths");
  // Sized before anything is deferred, because each closure writes to its own index. The vector
  // must not shrink before `resolve` runs; until then the entries are default references.
  out.assign(v->size(), ObjectRef());
  for (size_t i = 0; i < v->size(); ++i) {
    const json& e = (*v)[i];
    if (!e.is_string() || e.get<std::string>().empty() || e.get<std::string>()[0] != '@')
      fail(key, "expected object paths starting with '@'");
    refs_.defer(where_ + " field '" + std::string(key) + "'", e.get<std::string>().substr(1),
                [&out, i](SceneObject* target) { out[i] = target->ref(); });
  }
}

// Does not record the key, so the caller must also read it, as read_button does with "on_click",
// or `finish` reports it as unknown.
void FieldReader::defer_ref(std::string_view key, std::string path, RefResolver::Fill fill) {
  if (path.empty() || path[0] != '@') fail(key, "expected an object path starting with '@'");
  refs_.defer(where_ + " field '" + std::string(key) + "'", path.substr(1), std::move(fill));
}

void FieldReader::read_layer(std::string_view key, int& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_string()) fail(key, "expected a layer name");
  auto idx = layers_.index_of(v->get<std::string>());
  if (!idx) fail(key, "unknown layer \"" + v->get<std::string>() + "\"");
  out = *idx;
}

void FieldReader::read_layer_mask(std::string_view key, LayerMask& out) {
  const json* v = find(key);
  if (!v) return;
  if (!v->is_array()) fail(key, "expected a list of layer names");
  // Starts from zero, so the list replaces the mask instead of adding to it. Layers with indices 0
  // and 3 give 1 | 8 = 9, and an empty list gives 0.
  out = 0;
  for (const auto& e : *v) {
    // An entry that is not a string counts as an unknown layer and fails the same way.
    auto idx = e.is_string() ? layers_.index_of(e.get<std::string>()) : std::nullopt;
    if (!idx) fail(key, "unknown layer " + e.dump());
    out |= 1u << *idx;
  }
}

}  // namespace rf
