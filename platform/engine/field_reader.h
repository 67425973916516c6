#pragma once
// Reads one component's authored field values from content. Every key must be read by the
// component's field table: an unknown key, a wrong type or a missing required field is a
// ContentError naming the file, the entry and the field. References to objects ("@path",
// relative to the template's root) are resolved once the whole tree exists.
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content_error.h"
#include "geometry.h"
#include "key_code.h"
#include "layers.h"
#include "object_store.h"
#include "template_ref.h"
#include "behaviour.h"

namespace rf {

class SceneObject;
class Behaviour;

// Collects the object references of one tree and fills them in after it is built.
class RefResolver {
 public:
  using Fill = std::function<void(SceneObject* target)>;
  void defer(std::string where, std::string path, Fill fill);
  using Finder = std::function<SceneObject*(std::string_view absolute_path)>;
  // Resolves every deferred path against `root` ("@A/B"), or from the scene's roots for
  // "@/Root/A" when a finder is given; an unknown path is a ContentError.
  void resolve(SceneObject& root, const Finder& absolute = {});

  // Template names the tree's fields hold (bullets, effects), for checks that follow them.
  void note_template(std::string name) { templates_.push_back(std::move(name)); }
  const std::vector<std::string>& templates() const { return templates_; }
  void take_templates(RefResolver& from);

 private:
  struct Pending {
    std::string where, path;
    Fill fill;
  };
  std::vector<Pending> pending_;
  std::vector<std::string> templates_;
};

class FieldReader {
 public:
  FieldReader(const nlohmann::json& fields, std::string where, const Layers& layers, RefResolver& refs);

  // Optional fields keep the value they have when the key is absent.
  void read(std::string_view key, int& out);
  void read(std::string_view key, float& out);
  void read(std::string_view key, bool& out);
  void read(std::string_view key, std::string& out);
  void read(std::string_view key, Vec3& out);
  void read(std::string_view key, TemplateRef& out);
  void read(std::string_view key, KeyCode& out);
  void read(std::string_view key, ObjectRef& out);
  void read(std::string_view key, std::vector<ObjectRef>& out);
  void read(std::string_view key, std::vector<KeyCode>& out);
  void read(std::string_view key, std::vector<std::string>& out);
  void read(std::string_view key, std::vector<float>& out);
  void read_layer(std::string_view key, int& out);
  void read_layer_mask(std::string_view key, LayerMask& out);
  template <class T>
  void read(std::string_view key, Ref<T>& out);

  // Resolves an "@path" later and hands the object to `fill` (for fields with their own syntax).
  void defer_ref(std::string_view key, std::string path, RefResolver::Fill fill);

  bool has(std::string_view key) const { return fields_.contains(key); }
  // Marks a key as required: absent is an error.
  void require(std::string_view key) const;
  // Fails on keys no read() asked for.
  void finish() const;
  [[noreturn]] void fail(std::string_view key, std::string_view what) const;
  const std::string& where() const { return where_; }

 private:
  const nlohmann::json* find(std::string_view key);
  const nlohmann::json& fields_;
  std::string where_;
  const Layers& layers_;
  RefResolver& refs_;
  std::vector<const std::string*> seen_;  // keys of `fields_` that a read asked for
};

template <class T>
void FieldReader::read(std::string_view key, Ref<T>& out) {
  ObjectRef tmp;
  const nlohmann::json* v = find(key);
  if (!v) return;
  if (!v->is_string()) fail(key, "expected an object path such as \"@Child/Name\"");
  std::string path = v->get<std::string>();
  if (path.empty() || path[0] != '@') fail(key, "expected an object path starting with '@'");
  std::string where = where_ + " field '" + std::string(key) + "'";
  refs_.defer(where, path.substr(1), [&out, where](SceneObject* target) {
    T* t = target ? target->template get<T>() : nullptr;
    if (!t) throw ContentError(where + ": the object has no component of the expected type");
    out = Ref<T>(t);
  });
}

}  // namespace rf
