// The interface's text table: its files, the language a run picks, and that every key the content
// and the code show has a text in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/game_setup.h"
#include "app/ui_language.h"
#include "data/pref_keys.h"
#include "platform/engine/memory_preference_store.h"
#include "platform/engine/ui_text.h"

namespace rf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(UiText, RefusesIncompleteOrRepeatedEntries) {
  struct Case {
    const char* name;
    json table;
    const char* error_part;
  };
  const Case cases[] = {
      {"not an object", json::array(), "expected an object"},
      {"no English", json{{"a.b", {{"zh", "甲"}}}}, "needs a \"en\""},
      {"a number", json{{"a.b", {{"zh", "甲"}, {"en", 1}}}}, "needs a \"en\""},
      {"repeated", json{{"x.y", {{"zh", "乙"}, {"en", "B"}}}}, "already in another"},
  };
  for (const Case& c : cases) {
    UiText table;
    std::string error;
    ASSERT_TRUE(table.add(json{{"x.y", {{"zh", "甲"}, {"en", "A"}}}}, "first.json", error));
    EXPECT_FALSE(table.add(c.table, "second.json", error)) << c.name;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find("second.json"), std::string::npos) << c.name;
    EXPECT_EQ(table.get("x.y"), "甲") << c.name << ": a refused file adds nothing and removes nothing";
  }
}

TEST(UiText, LanguageMissingKeysAndPlaceholders) {
  UiText table;
  std::string error;
  ASSERT_TRUE(table.add(json{{"g", {{"zh", "{}金币，{}级"}, {"en", "{} gold, level {}"}}}}, "t.json", error));
  EXPECT_EQ(fill_text(table.get("g"), {"700", "3"}), "700金币，3级");
  const unsigned before = table.revision();
  table.set_language(Language::en);
  EXPECT_NE(table.revision(), before);
  EXPECT_EQ(fill_text(table.get("g"), {"700"}), "700 gold, level {}");
  EXPECT_EQ(table.get("no.such.key"), "no.such.key");
  EXPECT_EQ(fill_text("{} and {}", {"a", "b", "c"}), "a and b");
}

TEST(UiText, LocaleNames) {
  const std::pair<const char*, std::optional<Language>> cases[] = {
      {"", std::nullopt},         {"C", std::nullopt},         {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},    {"zh_CN.UTF-8", Language::zh}, {"zh_TW", Language::zh},
      {"en_US.UTF-8", Language::en}, {"de_DE.UTF-8", Language::en},
  };
  for (const auto& [locale, expected] : cases) EXPECT_EQ(locale_language(locale), expected) << locale;
}

// The order a run decides in: --lang (and remember it), else the profile, else the locale, else zh.
TEST(UiText, RunPicksLanguage) {
  struct Case {
    const char* forced;
    const char* kept;
    const char* locale;
    Language expected;
  };
  const Case cases[] = {
      {"", "", "", Language::zh},
      {"", "", "en_GB.UTF-8", Language::en},
      {"", "zh", "en_GB.UTF-8", Language::zh},
      {"en", "zh", "zh_CN.UTF-8", Language::en},
      {"", "klingon", "en_US", Language::en},
  };
  for (const Case& c : cases) {
    auto prefs = std::make_unique<MemoryPreferenceStore>();
    if (*c.kept) ASSERT_TRUE(prefs->set_string(pref::kLang, c.kept));
    PreferenceStore* kept = prefs.get();
    EngineConfig config;
    config.content_root = RINGFIRE_SOURCE_CONTENT;
    Engine engine(config, std::move(prefs));
    std::string error;
    ASSERT_TRUE(app::install_ui_text(engine, {c.forced, c.locale}, error)) << error;
    ASSERT_NE(ui_text(engine), nullptr);
    EXPECT_EQ(ui_text(engine)->language(), c.expected) << c.forced << "/" << c.kept << "/" << c.locale;
    if (*c.forced) EXPECT_EQ(kept->get_string(pref::kLang), c.forced);
  }
}

void collect_local_keys(const json& node, std::set<std::string>& keys) {
  if (node.is_object()) {
    if (node.value("type", "") == "LocalText" && node.contains("key") && node["key"].is_string())
      keys.insert(node["key"].get<std::string>());
    for (const auto& [name, child] : node.items()) collect_local_keys(child, keys);
  } else if (node.is_array()) {
    for (const auto& child : node) collect_local_keys(child, keys);
  }
}

// Keys written as literals in `tr(..., "key"` calls and in `kText...` constants of the game's code.
void collect_code_keys(const fs::path& root, std::set<std::string>& keys) {
  const std::regex call(R"re(\btr\([^;"]*?"([a-z][a-z0-9_]*(\.[a-z0-9_]+)+)")re");
  for (const char* folder : {"app", "arena", "lobby", "dice", "ads", "data"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) keys.insert((*it)[1]);
    }
  }
}

TEST(UiText, EveryShownKeyHasEveryLanguage) {
  auto prefs = std::make_unique<MemoryPreferenceStore>();
  EngineConfig config;
  config.content_root = RINGFIRE_SOURCE_CONTENT;
  Engine engine(config, std::move(prefs));
  std::string error;
  ASSERT_TRUE(app::install_ui_text(engine, {}, error)) << error;
  const UiText& table = *ui_text(engine);
  std::set<std::string> keys;
  const fs::path content(RINGFIRE_SOURCE_CONTENT);
  for (const char* folder : {"scenes", "templates"})
    for (const auto& entry : fs::recursive_directory_iterator(content / folder)) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      collect_local_keys(json::parse(in), keys);
    }
  collect_code_keys(content.parent_path(), keys);
  for (const std::string& key : keys) EXPECT_TRUE(table.has(key)) << "no text for \"" << key << "\"";
}

}  // namespace
}  // namespace rf::test
