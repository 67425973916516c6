#pragma once
// Authored content on disk: templates (content/templates/NAME.json), scenes
// (content/scenes/NAME.json) and resources (content/resources/NAME.json). Parsed files are
// cached. Names are checked before they touch the file system.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "content_error.h"
#include "resource.h"

namespace rf {

// Ceilings on what content may cost; damaged or hostile files fail with a ContentError instead.
struct ContentLimits {
  size_t max_file_bytes = 16u << 20;      // one content file (template, scene, resource, layers.json)
  size_t max_expanded_objects = 50000;  // objects one spawn or scene load may build, templates expanded
};

class ContentLibrary {
 public:
  using ResourceLoader = std::function<std::shared_ptr<Resource>(const nlohmann::json&, const std::string& where)>;

  explicit ContentLibrary(std::string root = {}) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }
  const ContentLimits& limits() const { return limits_; }
  void set_limits(const ContentLimits& limits) { limits_ = limits; }

  // The object budget of one build: start_build() before a spawn or scene load, count_built() for
  // each object; past the ceiling it throws a ContentError naming `file`.
  void start_build() { built_ = 0; }
  void count_built(const std::string& file);

  // The template's object tree; throws ContentError when it is missing or does not parse.
  const nlohmann::json& template_tree(std::string_view name);
  bool has_template(std::string_view name);
  const nlohmann::json& scene(std::string_view name);
  bool has_scene(std::string_view name);

  // Loads the resource file NAME; returns null (and sets `error`) when it is missing, does not
  // parse, or names a type no loader knows.
  std::shared_ptr<Resource> load_resource(std::string_view name, std::string* error = nullptr);
  void add_resource_loader(std::string type, ResourceLoader loader) { loaders_[std::move(type)] = std::move(loader); }

  // Content registered in memory (tests, generated content) wins over files.
  void put_template(std::string name, nlohmann::json tree) { templates_[std::move(name)] = std::move(tree); }
  void put_scene(std::string name, nlohmann::json tree) { scenes_[std::move(name)] = std::move(tree); }
  void put_resource(std::string name, nlohmann::json tree) { resources_[std::move(name)] = std::move(tree); }

  // Reads and parses one JSON file under the root; ContentError names the file on failure.
  nlohmann::json read_json(const std::string& relative_path) const;
  static bool valid_name(std::string_view name);

 private:
  const nlohmann::json& cached(std::map<std::string, nlohmann::json, std::less<>>& cache, std::string_view folder,
                               std::string_view name);
  bool exists(std::map<std::string, nlohmann::json, std::less<>>& cache, std::string_view folder,
              std::string_view name);

  std::string root_;
  ContentLimits limits_;
  size_t built_ = 0;
  std::map<std::string, nlohmann::json, std::less<>> templates_, scenes_, resources_;
  std::map<std::string, ResourceLoader, std::less<>> loaders_;
};

}  // namespace rf
