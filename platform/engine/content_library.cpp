/*
 * Finds, parses and caches JSON files under a root folder, with separate maps for templates,
 * scenes and resources. A lookup through cached() tries the map, then checks the name, then reads
 * the file under limits on size, nesting and number range. Bad content is reported as
 * ContentError, except that load_resource(), which passes the JSON to the loader for its "type",
 * turns that error into a null pointer and a message.
 */
#include "content_library.h"

#include <cmath>
#include <filesystem>

#include "bounded_file.h"

namespace rf {

using nlohmann::json;

// Keeps names inside the content folder: ".." could climb out, and a leading slash would make the
// std::filesystem path join drop the root. "ui/main menu" passes; "../x" and "a//b" do not.
bool ContentLibrary::valid_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '/' || c == ' ' || c == '.';
    if (!ok) return false;
  }
  return name.find("..") == std::string_view::npos && name.find("//") == std::string_view::npos;
}

void ContentLibrary::count_built(const std::string& file) {
  // The count rises before the test, so with a limit of 1000 the 1001st object throws.
  if (++built_ > limits_.max_expanded_objects)
    throw ContentError(file + ": expands to more than " + std::to_string(limits_.max_expanded_objects) +
                       " objects (max_expanded_objects)");
}

json ContentLibrary::read_json(const std::string& relative_path) const {
  const std::filesystem::path path = std::filesystem::path(root_) / relative_path;
  std::string text, error;
  if (!read_bounded_file(path.string(), limits_.max_file_bytes, text, error)) throw ContentError(error);
  // Content is ours and shallow; a depth limit still keeps a damaged file from exhausting the stack.
  // Numbers too large for a double (1e999) read as infinity; no field wants one.
  std::string fault;
  auto guard = [&](int d, json::parse_event_t ev, json& j) {
    if ((ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) && d > 64)
      fault = "nested too deeply";
    if (ev == json::parse_event_t::value && j.is_number_float() && !std::isfinite(j.get<double>()))
      fault = "a number out of range";
    // Returning false only discards the value and does not raise an error, which is why fault is
    // tested again after the parse.
    return fault.empty();
  };
  try {
    // The two flags make the parser throw on malformed text and skip comments.
    json j = json::parse(text, guard, true, true);
    if (!fault.empty()) throw ContentError(path.string() + ": " + fault);
    return j;
  } catch (const json::out_of_range&) {
    // The parser itself refuses 1e999 before the guard sees it.
    throw ContentError(path.string() + ": " + (fault.empty() ? std::string("a number out of range") : fault));
  } catch (const json::exception& e) {
    throw ContentError(path.string() + ": " + (fault.empty() ? std::string(e.what()) : fault));
  }
}

bool ContentLibrary::exists(std::map<std::string, json, std::less<>>& cache, std::string_view folder,
                            std::string_view name) {
  // A cached name counts as existing without a look at the disk. Otherwise only the file's
  // presence is tested, so true does not promise that it parses.
  if (cache.find(name) != cache.end()) return true;
  if (!valid_name(name)) return false;
  return std::filesystem::exists(std::filesystem::path(root_) / folder / (std::string(name) + ".json"));
}

const json& ContentLibrary::cached(std::map<std::string, json, std::less<>>& cache, std::string_view folder,
                                   std::string_view name) {
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  if (!valid_name(name)) throw ContentError("invalid content name \"" + std::string(name) + "\"");
  json j = read_json(std::string(folder) + "/" + std::string(name) + ".json");
  // Map nodes do not move, so the returned reference stays valid when later entries are added,
  // until its own entry is erased.
  return cache.emplace(std::string(name), std::move(j)).first->second;
}

const json& ContentLibrary::template_tree(std::string_view name) { return cached(templates_, "templates", name); }
bool ContentLibrary::has_template(std::string_view name) { return exists(templates_, "templates", name); }
const json& ContentLibrary::scene(std::string_view name) { return cached(scenes_, "scenes", name); }
bool ContentLibrary::has_scene(std::string_view name) { return exists(scenes_, "scenes", name); }

std::shared_ptr<Resource> ContentLibrary::load_resource(std::string_view name, std::string* error) {
  try {
    const json& j = cached(resources_, "resources", name);
    const std::string where = "resources/" + std::string(name) + ".json";
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
      throw ContentError(where + ": missing \"type\"");
    auto it = loaders_.find(j["type"].get<std::string>());
    if (it == loaders_.end()) throw ContentError(where + ": no loader for type \"" + j["type"].get<std::string>() + "\"");
    // Only the parsed JSON is cached here; the loader runs again on each call.
    return it->second(j, where);
  } catch (const ContentError& e) {
    // A bad file is not cached as good: the next load reads it again.
    resources_.erase(std::string(name));
    if (error) *error = e.what();
    return nullptr;
  }
}

}  // namespace rf
