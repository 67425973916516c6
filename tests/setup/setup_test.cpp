// The game's one set-up on damaged copies of the shipped content: every template the game will
// make is proven at start-up, and a broken one refuses the start with the file named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/game_setup.h"
#include "arena/AI_Control.h"
#include "arena/Collector.h"
#include "arena/Control_Map.h"
#include "call_table_file.h"
#include "platform/physics/physics2d.h"

namespace rf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A copy of the shipped content in a fresh temp folder, removed at the end.
class ContentCopy {
 public:
  // mkdtemp writes the unique suffix over the X's in the string's own buffer, so the pattern must
  // be a writable string and then holds the real folder name. The recursive copy creates "content"
  // below it.
  ContentCopy() {
    std::string pattern = (fs::temp_directory_path() / "rf-setup-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    fs::copy(RINGFIRE_SOURCE_CONTENT, root_ / "content", fs::copy_options::recursive);
  }
  ~ContentCopy() {
    // The error_code overload reports file errors in ec instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Two objects holding the same root_ would each delete the folder, the first while the other
  // still uses it.
  ContentCopy(const ContentCopy&) = delete;
  ContentCopy& operator=(const ContentCopy&) = delete;

  std::string dir() const { return (root_ / "content").string(); }
  fs::path file(const std::string& relative) const { return root_ / "content" / relative; }
  // Changes one JSON file in place: parse, let the callback alter the tree through its reference,
  // write it all back. The input stream is a temporary that closes at the end of its statement,
  // before the same file is reopened and truncated for writing.
  void edit(const std::string& relative, const std::function<void(json&)>& change) const {
    json j;
    std::ifstream(file(relative)) >> j;
    change(j);
    std::ofstream(file(relative)) << j.dump(2);
  }
  // Writes raw text without parsing it, so a test can also plant a file that is not valid JSON. An
  // existing file is replaced.
  void write(const std::string& relative, const std::string& text) const { std::ofstream(file(relative)) << text; }

 private:
  fs::path root_;
};

// Builds a new engine for each call and drops it on return, so no loaded content carries over
// between cases; only the result and the error text remain.
bool set_up(const std::string& content_dir, std::string& error) {
  Engine e(EngineConfig{.content_root = content_dir});
  return app::set_up_game(e, {.offline = true}, error);
}

// Index of the first component of `type` in a template's top-level component list.
json& component(json& tree, const std::string& type) {
  // Hands back a reference into the tree, so assigning to the result alters the document that
  // edit() writes out.
  for (json& c : tree["components"])
    if (c["type"] == type) return c;
  // Throwing makes a misspelt type fail the test, where a silent miss would leave the content
  // undamaged.
  throw std::runtime_error("no component " + type);
}

TEST(GameSetup, ShippedContentStartsAndEngineAndPhysicsShareOneLayerTable) {
  Engine e(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT});
  std::string error;
  ASSERT_TRUE(app::set_up_game(e, {.offline = true}, error)) << error;
  // The test adds no modules itself, so this one must come from set_up_game.
  phys::Physics2D* physics = e.module<phys::Physics2D>();
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(physics->world().layer_matrix(), e.layers());
  EXPECT_GT(e.layer("Wall"), 0);
  EXPECT_FALSE(e.layers().collides(e.layer("Wall"), e.layer("Box")));  // from layers.json's "ignore"
  // The counterpart to the ignored pair: it shows that the table switches off particular pairs and
  // not all contact with "Box".
  EXPECT_TRUE(e.layers().collides(e.layer("Amm"), e.layer("Box")));
}

TEST(GameSetup, ABrokenTemplateAnywhereTheGameNamesOneRefusesTheStartNamingTheFile) {
  struct Case {
    const char* what;
    std::function<void(const ContentCopy&)> damage;
    std::vector<std::string> expect;  // every one appears in the error
  };
  const Case cases[] = {
      {"a box with an unknown field",
       [](const ContentCopy& c) { c.edit("templates/Box.json", [](json& t) { component(t, "ScrBox")["colour"] = 1; }); },
       {"\"Box\"", "arena", "templates/Box.json", "'colour': unknown field"}},
      {"no box template at all", [](const ContentCopy& c) { fs::remove(c.file("templates/Box.json")); },
       {"\"Box\"", "templates/Box.json", "cannot open"}},
      {"an avatar whose heroes path is wrong",
       [](const ContentCopy& c) {
         c.edit("templates/Player.json", [](json& t) { component(t, "Player_Control")["hero"] = "@Nowhere"; });
       },
       {"\"Player\"", "lobby", "templates/Player.json", "Nowhere"}},
      {"a bad hero_type",
       [](const ContentCopy& c) {
         c.edit("templates/Hero/Gunner.json", [](json& t) { component(t, "Hero_Control")["hero_type"] = "cannon"; });
       },
       {"\"Hero/Gunner\"", "hero_data[", "templates/Hero/Gunner.json", "hero_type"}},
      {"a catalogue hero without a template",
       [](const ContentCopy& c) { c.edit("resources/GameSetting.json", [](json& g) { g["hero_data"][3]["objHero"] = "Nobody"; }); },
       {"\"Hero/Nobody\"", "GameSetting.json hero_data[3]", "templates/Hero/Nobody.json"}},
      {"a bullet a hero fires is missing", [](const ContentCopy& c) { fs::remove(c.file("templates/Amm/Rifle.json")); },
       {"\"Amm/Rifle\"", "named by templates/Hero/", "templates/Amm/Rifle.json"}},
      {"a broken template a bullet names",
       [](const ContentCopy& c) { c.write("templates/Effect/Hit.json", "{\"name\": \"Hit\", \"components\": [{\"type\": \"Nope\"}]}"); },
       {"\"Effect/Hit\"", "templates/Effect/Hit.json", "Nope"}},
      {"a scene nesting a missing template",
       [](const ContentCopy& c) { c.write("scenes/extra.json", R"({"objects": [{"children": [{"template": "Ghost"}]}]})"); },
       {"\"Ghost\"", "named by scenes/extra.json", "templates/Ghost.json"}},
      {"a scene file that does not parse", [](const ContentCopy& c) { c.write("scenes/extra.json", "{\"objects\": ["); },
       {"scenes/extra.json"}},
      {"a layer table naming an unknown layer",
       [](const ContentCopy& c) { c.edit("layers.json", [](json& l) { l["ignore"].push_back({"Box", "Lava"}); }); },
       {"layers.json", "Lava"}},
      {"no table of remote calls", [](const ContentCopy& c) { fs::remove(c.file("net/calls.json")); },
       {"net/calls.json", "no such file"}},
      {"a remote call with a misspelt rate",
       [](const ContentCopy& c) {
         c.edit("net/calls.json", [](json& t) { t["calls"][1]["per_secnd"] = t["calls"][1]["per_second"]; });
       },
       {"net/calls.json", "calls[1]", "per_secnd"}},
  };
  for (const Case& c : cases) {
    ContentCopy content;
    c.damage(content);
    std::string error;
    EXPECT_FALSE(set_up(content.dir(), error)) << c.what;
    for (const std::string& part : c.expect) EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
  }
}

// What the relay loads is what the game sends: each call the game makes, with the arguments it
// makes it with, is declared in the content's table.
TEST(GameSetup, EveryCallTheGameMakesIsDeclaredWithItsArguments) {
  std::string error;
  const room::SharedCallTable table = room::load_call_table(std::string(RINGFIRE_SOURCE_CONTENT) + "/net/calls.json", error);
  ASSERT_TRUE(table) << error;
  const std::pair<const char*, std::vector<room::Value>> sent[] = {
      {Collector::kAddScore, {}},
      {Control_Map::kBoxCall, {room::Vec3{1, 2, 0}}},
      {AI_Control::kBotKilled, {}},
  };
  for (const auto& [method, args] : sent) {
    const room::CallRule* rule = table->find(method);
    ASSERT_NE(rule, nullptr) << method;
    EXPECT_TRUE(room::call_args_match(*rule, args)) << method << " declared with \"" << rule->args << "\"";
  }
  EXPECT_EQ(table->size(), std::size(sent)) << "a declared call the game never makes is a rule nobody needs";
}

// Every subsystem writes its own sections of the report: none is lost, and no two write the same
// key (so the order of the hooks never decides what a tool reads).
TEST(GameSetup, EachSubsystemsReportHookWritesItsOwnSections) {
  Engine e(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT});
  std::string error;
  ASSERT_TRUE(app::set_up_game(e, {.offline = true}, error)) << error;
  ASSERT_TRUE(e.load_scene_now("room_start"));
  const std::map<std::string, std::set<std::string>> expected = {
      {"room", {"connection_state", "in_room", "room", "is_master", "offline", "players", "net"}},
      {"lobby", {"lobby", "account"}},
      {"arena", {"local", "avatars", "boxes", "bullets", "hero_units", "bots", "hints", "match", "scoreboard",
                 "time_scale", "hud"}},
      {"ads", {"ads", "ad_network", "web_page"}},
  };
  std::map<std::string, std::string> writer;  // section -> subsystem
  for (const app::SubsystemReport& part : app::subsystem_reports()) {
    nlohmann::json r = nlohmann::json::object();
    part.add(e, r);
    std::set<std::string> keys;
    for (const auto& [key, value] : r.items()) {
      keys.insert(key);
      const auto [at, fresh] = writer.emplace(key, part.subsystem);
      EXPECT_TRUE(fresh) << "\"" << key << "\" written by " << at->second << " and " << part.subsystem;
    }
    if (expected.count(part.subsystem)) EXPECT_EQ(keys, expected.at(part.subsystem)) << part.subsystem;
  }
  for (const auto& [subsystem, keys] : expected)
    for (const std::string& key : keys) EXPECT_TRUE(writer.count(key)) << subsystem << " lost \"" << key << "\"";
}

// The control for the damage cases: copying alone must not cause a refusal, so those refusals come
// from the edits.
TEST(GameSetup, TheUndamagedCopyStarts) {
  ContentCopy content;
  std::string error;
  EXPECT_TRUE(set_up(content.dir(), error)) << error;
}

}  // namespace
}  // namespace rf::test
