// The settings asset: its load-and-retry rule, the shipped catalogue, and content errors.
#include <gtest/gtest.h>

#include <set>

#include "data/Scr_GameData.h"
#include "data/Scr_Type.h"
#include "data/pref_keys.h"

namespace rf {
namespace {

using nlohmann::json;

json good_asset(int heroes = 16) {
  json j = {{"type", "Scr_GameData"}, {"verRelay", "v1"}, {"KeyHero", {"Alpha1", "Q"}}};
  j["hero_data"] = json::array();
  for (int i = 0; i < heroes; ++i)
    j["hero_data"].push_back({{"objHero", "H" + std::to_string(i)}, {"box", 10 + i}, {"gold", 100 * i}, {"delay", 1.5}});
  return j;
}

// A fresh engine per test: the loaded asset is held by the engine, so nothing carries over.
struct GameDataTest : ::testing::Test {
  Engine engine{EngineConfig{.content_root = "/nonexistent"}};
  ContentLibrary& content = engine.content();
  GameDataTest() { Scr_GameData::register_loader(content); }
};

TEST_F(GameDataTest, LoadsOnceAndKeepsTheInstance) {
  content.put_resource("GameSetting", good_asset());
  Scr_GameData* first = Scr_GameData::In(engine);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->hero_data.size(), 16u);
  EXPECT_EQ(first->hero_data[3].unit_template(), "Hero/H3");
  EXPECT_EQ(first->KeyHero[1], KeyCode::Q);
  content.put_resource("GameSetting", good_asset(20));  // later changes are not seen: loaded once
  EXPECT_EQ(Scr_GameData::In(engine), first);
  EXPECT_EQ(Scr_GameData::In(engine)->hero_data.size(), 16u);
}

TEST_F(GameDataTest, MissingOrWronglyTypedResourceStaysEmptyAndIsRetried) {
  std::string error;
  EXPECT_EQ(Scr_GameData::In(engine, &error), nullptr);
  EXPECT_NE(error.find("GameSetting"), std::string::npos);
  json other = good_asset();
  other["type"] = "SomethingElse";
  content.put_resource("GameSetting", other);
  EXPECT_EQ(Scr_GameData::In(engine, &error), nullptr);
  content.put_resource("GameSetting", good_asset());
  EXPECT_NE(Scr_GameData::In(engine), nullptr);  // the next access tries again
}

TEST_F(GameDataTest, BadCatalogueIsRefusedWholeWithTheEntryAndFieldNamed) {
  struct Case {
    std::function<void(json&)> damage;
    const char* expect;
  };
  const Case cases[] = {
      {[](json& j) { j["hero_data"][4].erase("box"); }, "hero_data[4] field 'box': missing"},
      {[](json& j) { j["hero_data"][2]["gold"] = "cheap"; }, "hero_data[2] field 'gold': expected a whole number"},
      {[](json& j) { j["hero_data"][7]["delay"] = -1; }, "hero_data[7] field 'delay'"},
      {[](json& j) { j["hero_data"][9]["objHero"] = "H1"; }, "hero_data[9] field 'objHero': \"H1\" is already used"},
      {[](json& j) { j["hero_data"][0]["objHero"] = "../x"; }, "hero_data[0] field 'objHero'"},
      {[](json& j) { j["hero_data"].erase(15); }, "at least 16"},
      {[](json& j) { j["KeyHero"][1] = "Nope"; }, "KeyHero[1]: unknown key"},
      {[](json& j) { j.erase("verRelay"); }, "field 'verRelay': missing"},
      {[](json& j) { j["hero_data"][1]["boxx"] = 1; }, "hero_data[1] field 'boxx': unknown field"},
  };
  for (const Case& c : cases) {
    json j = good_asset();
    c.damage(j);
    content.put_resource("GameSetting", j);
    std::string error;
    EXPECT_EQ(Scr_GameData::In(engine, &error), nullptr);
    EXPECT_NE(error.find("resources/GameSetting.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  }
}

TEST(ShippedContent, CatalogueMeetsTheSizeRules) {
  Engine engine{EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT}};
  Scr_GameData::register_loader(engine.content());
  std::string error;
  Scr_GameData* data = Scr_GameData::In(engine, &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_GE(data->hero_data.size(), 16u);
  EXPECT_FALSE(data->verRelay.empty());
  EXPECT_GE(data->KeyHero.size(), 10u);
  std::set<int> prices;
  for (const auto& h : data->hero_data) prices.insert(h.gold);
  EXPECT_GT(prices.size(), 10u);  // the shop offers a real range of prices
  EXPECT_EQ(pref::hero(12), "hero12");
  EXPECT_EQ(static_cast<int>(heroType::gun), 2);
}

}  // namespace
}  // namespace rf
