/*
 * Turns the settings JSON into a checked Scr_GameData and keeps one per engine. In() looks in the
 * engine's singletons first and only on a miss asks the content library for "GameSetting";
 * register_loader ties parse() to the type name. parse() throws ContentError at the first fault,
 * with `where` extended to name the bad entry, so a half-filled object never reaches a caller.
 */
#include "data/Scr_GameData.h"

#include <set>

#include "platform/engine/content_error.h"

namespace rf {

using nlohmann::json;

namespace {

// The result refers into `obj` and lives no longer than it. A value that is not an object finds
// nothing, so it is reported as a missing field.
const json& field(const json& obj, const std::string& where, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) throw ContentError(where + " field '" + name + "': missing");
  return *it;
}

int whole_number(const json& obj, const std::string& where, const char* name, int min_value) {
  const json& v = field(obj, where, name);
  if (!v.is_number_integer()) throw ContentError(where + " field '" + name + "': expected a whole number");
  // Read as 64 bits so that the range is tested before narrowing: 3000000000 is refused here
  // instead of wrapping in the cast to int.
  const auto n = v.get<int64_t>();
  if (n < min_value || n > 1000000000) throw ContentError(where + " field '" + name + "': out of range");
  return static_cast<int>(n);
}

herogame_data parse_entry(const json& e, const std::string& where) {
  if (!e.is_object()) throw ContentError(where + ": expected an object");
  // Unknown keys are looked for before the wanted ones, so an entry with "golds" in place of
  // "gold" is told of the stray key, not of a missing field.
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    if (k != "objHero" && k != "box" && k != "gold" && k != "delay") throw ContentError(where + " field '" + k + "': unknown field");
  }
  herogame_data h;
  const json& name = field(e, where, "objHero");
  if (!name.is_string() || !ContentLibrary::valid_name(name.get<std::string>()))
    throw ContentError(where + " field 'objHero': expected a template name");
  h.objHero.name = name.get<std::string>();
  h.box = whole_number(e, where, "box", 0);
  h.gold = whole_number(e, where, "gold", 0);
  const json& delay = field(e, where, "delay");
  if (!delay.is_number() || delay.get<double>() < 0 || delay.get<double>() > 3600)
    throw ContentError(where + " field 'delay': expected seconds from 0 to 3600");
  h.delay = delay.get<float>();
  return h;
}

}  // namespace

std::shared_ptr<Scr_GameData> Scr_GameData::parse(const json& j, const std::string& where) {
  auto data = std::make_shared<Scr_GameData>();
  const json& ver = field(j, where, "verRelay");
  if (!ver.is_string() || ver.get<std::string>().empty()) throw ContentError(where + " field 'verRelay': expected a version string");
  data->verRelay = ver.get<std::string>();

  const json& keys = field(j, where, "KeyHero");
  if (!keys.is_array()) throw ContentError(where + " field 'KeyHero': expected a list of key names");
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto k = keys[i].is_string() ? key_from_name(keys[i].get<std::string>()) : std::nullopt;
    if (!k) throw ContentError(where + " KeyHero[" + std::to_string(i) + "]: unknown key " + keys[i].dump());
    data->KeyHero.push_back(*k);
  }

  const json& heroes = field(j, where, "hero_data");
  if (!heroes.is_array()) throw ContentError(where + " field 'hero_data': expected a list");
  std::set<std::string> names;
  for (size_t i = 0; i < heroes.size(); ++i) {
    const std::string entry = where + " hero_data[" + std::to_string(i) + "]";
    herogame_data h = parse_entry(heroes[i], entry);
    // insert() gives false for a name already seen: a template at indices 0 and 3 is refused at
    // hero_data[3].
    if (!names.insert(h.objHero.name).second)
      throw ContentError(entry + " field 'objHero': \"" + h.objHero.name + "\" is already used by another entry");
    data->hero_data.push_back(std::move(h));
  }
  if (data->hero_data.size() < kMinHeroes)
    throw ContentError(where + " field 'hero_data': " + std::to_string(data->hero_data.size()) +
                       " entries; the game needs at least " + std::to_string(kMinHeroes));
  // At this level stray keys are checked last, after the known fields. "type" is let through
  // although parse() does not read it.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k != "type" && k != "verRelay" && k != "KeyHero" && k != "hero_data")
      throw ContentError(where + " field '" + k + "': unknown field");
  }
  return data;
}

void Scr_GameData::register_loader(ContentLibrary& content) {
  content.add_resource_loader("Scr_GameData", [](const json& j, const std::string& where) -> std::shared_ptr<Resource> {
    return parse(j, where);
  });
}

Scr_GameData* Scr_GameData::In(Engine& engine, std::string* error) {
  if (Scr_GameData* held = engine.singletons().get<Scr_GameData>()) return held;
  std::string why;
  std::shared_ptr<Resource> loaded = engine.content().load_resource("GameSetting", &why);
  auto data = std::dynamic_pointer_cast<Scr_GameData>(loaded);
  // The cast gives null both when nothing was loaded and when the resource has another type;
  // `loaded` tells the two apart for the message.
  if (!data) {
    if (error) *error = loaded ? "resources/GameSetting.json: not a Scr_GameData" : why;
    return nullptr;
  }
  engine.singletons().set(data);
  return data.get();
}

}  // namespace rf
