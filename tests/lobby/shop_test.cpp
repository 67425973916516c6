// The hero shop as a player meets it: what each entry shows (owned, affordable, too dear) and what a
// click on it does, the purchase dialog, the lobby's language switch, and the gold ceiling on every
// path that adds gold.
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>

#include "arena/BtnHero.h"
#include "arena/Control_Map.h"
#include "arena/GameWin.h"
#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "data/gold.h"
#include "lobby/account_merge.h"
#include "lobby/hero_shop.h"
#include "lobby/language_switch.h"
#include "lobby_fixture.h"
#include "platform/engine/profile_store.h"
#include "platform/engine/ui_text.h"
#include "platform/render/ui_layer.h"

namespace rf::test {
namespace {

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class Shop : public LobbyTest {
 protected:
  Shop() { ui_text(e)->set_language(Language::en); }

  // A profile past its first run: the starting heroes and `owned` are its own.
  void open_with(int gold, std::initializer_list<int> owned = {}) {
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    for (int i = 0; i < 6; ++i) e.prefs().set_int("hero" + std::to_string(i), 1);
    EXPECT_TRUE(e.prefs().set_int("gold", gold));
    for (int i : owned) e.prefs().set_int("hero" + std::to_string(i), 1);
    open_lobby();
  }
  int cost(int idd) { return Scr_GameData::In(e)->hero_data.at(static_cast<size_t>(idd)).gold; }
  SceneObject* part(int idd, size_t place) {
    return &shop().at(static_cast<size_t>(idd))->transform().children().at(place)->object();
  }
  bool badge(int idd) { return part(idd, 2)->active(); }
  std::string text_of_badge(int idd) { return part(idd, 2)->get<TextLabel>()->text; }
  bool card_tinted(int idd) { return same(shop().at(static_cast<size_t>(idd))->get<Sprite>()->color, HeroShop::kOwnedCard); }
  Color price_color(int idd) { return part(idd, 1)->get<TextLabel>()->color; }
  Color picture_tint(int idd) { return part(idd, 0)->get<Image>()->color; }
  bool click_entry(int idd) { return shop().at(static_cast<size_t>(idd))->get<Button>()->click(); }
  HeroShop* hero_shop() { return lobby()->contac_buyHero->get<HeroShop>(); }
  bool dialog_open() { return e.find("ShopDialog/Confirm")->active(); }
  std::string note() { return e.find("ShopDialog/Note")->get<TextLabel>()->text; }
  std::string question() { return e.find("ShopDialog/Confirm/Box/Text")->get<TextLabel>()->text; }
  std::string text(const char* path) { return e.find(path)->get<TextLabel>()->text; }
};

TEST_F(Shop, EachStateShowsItselfAndAClickSaysWhatItCanDo) {
  const int cost6 = cost(6);
  const Color template_price{1.0f, 0.86f, 0.4f, 1};
  struct Case {
    const char* name;
    int gold;
    bool owned;
    std::string shown_price;
    bool badge;
    Color price_color, picture;
    bool asks;         // the click opens the purchase dialog
    std::string note;  // what the click says
  };
  const Case cases[] = {
      {"owned", cost6 * 5, true, "", true, template_price, Color{}, false, "You own Blaster already"},
      {"affordable, exactly the price", cost6, false, "800G", false, template_price, Color{}, true, ""},
      {"too dear by one", cost6 - 1, false, "800G", false, BtnHero::kUnaffordableCost, BtnHero::kUnaffordablePicture,
       false, "Need 1 more gold for Blaster"},
      {"too dear, no gold", 0, false, "800G", false, BtnHero::kUnaffordableCost, BtnHero::kUnaffordablePicture, false,
       "Need 800 more gold for Blaster"},
  };
  ASSERT_EQ(cost6, 800) << "the cases name the catalogue's seventh hero and its price";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(e.prefs().set_int("hero6", c.owned ? 1 : 0));
    open_with(c.gold);
    EXPECT_EQ(price(6), c.shown_price);
    EXPECT_EQ(badge(6), c.badge);
    EXPECT_TRUE(same(price_color(6), c.price_color));
    EXPECT_TRUE(same(picture_tint(6), c.picture));
    EXPECT_FALSE(badge(7)) << "only owned entries wear the badge";
    EXPECT_TRUE(badge(0)) << "a starting hero is owned";
    EXPECT_EQ(card_tinted(6), c.badge);
    if (c.badge) {
      EXPECT_EQ(text_of_badge(6), "Owned");
    }

    ASSERT_TRUE(click_entry(6));
    EXPECT_EQ(dialog_open(), c.asks);
    EXPECT_EQ(hero_shop()->asking(), c.asks ? 6 : -1);
    EXPECT_EQ(note(), c.note);
    if (c.asks) {
      EXPECT_EQ(question(), "Buy Blaster for 800 gold?");
    }
    EXPECT_EQ(pref("gold"), c.gold) << "a click alone never takes gold";
    EXPECT_EQ(pref("hero6"), c.owned ? 1 : 0);
  }
}

TEST_F(Shop, OnlyTheConfirmationBuysAndCancelLeavesEverythingAsItWas) {
  open_with(1000);
  ASSERT_TRUE(click_entry(6));
  ASSERT_TRUE(click("ShopDialog/Confirm/Box/BtnCancel"));
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(pref("gold"), 1000);
  EXPECT_EQ(pref("hero6"), 0);
  EXPECT_EQ(note(), "");

  ASSERT_TRUE(click_entry(6));
  ASSERT_TRUE(click("ShopDialog/Confirm/Box/BtnBuy"));
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(pref("hero6"), 1);
  EXPECT_EQ(pref("gold"), 200);
  EXPECT_EQ(note(), "Blaster bought!");
  e.frame();
  EXPECT_EQ(lobby()->txt_gold->text, "200G");
  EXPECT_EQ(price(6), "");
  EXPECT_TRUE(badge(6));
  EXPECT_EQ(shop().size(), Scr_GameData::In(e)->hero_data.size());
  // The buy button again, with nothing asked: nothing happens.
  EXPECT_TRUE(click("ShopDialog/Confirm/Box/BtnBuy") || !dialog_open());
  EXPECT_EQ(pref("gold"), 200);
}

// What a pointer reaches while the dialog asks: its buttons and the language switch, nothing under it.
TEST_F(Shop, TheDialogTakesThePointerFromEverythingUnderIt) {
  open_with(5000);
  using render::UiLayer;
  const render::View view = render::View::of(e.main_camera(), {});
  auto at = [&](float x, float y) { return UiLayer::control_at(e, view, {}, {x, y}); };  // raster pixels
  SceneObject* first_entry = shop().at(0);
  SceneObject* login = e.find("Account/PanelLogin/BtnLogin");
  ASSERT_EQ(at(400, 240), first_entry);
  ASSERT_EQ(at(1175, 360), login);
  ASSERT_TRUE(click_entry(7));
  EXPECT_EQ(at(400, 240), nullptr);
  EXPECT_EQ(at(1175, 360), nullptr);
  EXPECT_EQ(at(595, 396), e.find("ShopDialog/Confirm/Box/BtnBuy"));
  EXPECT_EQ(at(765, 396), e.find("ShopDialog/Confirm/Box/BtnCancel"));
  EXPECT_EQ(at(1215, 23), e.find("Language"));
  ASSERT_TRUE(click("ShopDialog/Confirm/Box/BtnCancel"));
  EXPECT_EQ(at(400, 240), first_entry);
  EXPECT_EQ(at(1175, 360), login);
}

// The dialog asked while the gold was there; a login that lowered the balance since decides it.
TEST_F(Shop, TheRuleDecidesAgainAtTheConfirmation) {
  open_with(cost(6));
  ASSERT_TRUE(click_entry(6));
  EXPECT_TRUE(e.prefs().set_int("gold", cost(6) - 30));
  ASSERT_TRUE(click("ShopDialog/Confirm/Box/BtnBuy"));
  EXPECT_EQ(pref("hero6"), 0);
  EXPECT_EQ(pref("gold"), cost(6) - 30);
  EXPECT_EQ(note(), "Need 30 more gold for Blaster");
}

TEST_F(Shop, BuyingTheLastAffordableHeroLeavesEveryOtherTooDear) {
  // Enough for the two cheapest heroes for sale, and not a coin more.
  open_with(cost(6) + cost(7));
  const size_t heroes = Scr_GameData::In(e)->hero_data.size();
  for (int idd : {6, 7}) {
    SCOPED_TRACE(idd);
    ASSERT_TRUE(click_entry(idd));
    ASSERT_TRUE(dialog_open());
    ASSERT_TRUE(click("ShopDialog/Confirm/Box/BtnBuy"));
    e.frame();
  }
  EXPECT_EQ(pref("gold"), 0);
  EXPECT_EQ(lobby()->txt_gold->text, "0G");
  for (size_t i = 8; i < heroes; ++i) {
    EXPECT_EQ(HeroShop::offer(e, static_cast<int>(i)), HeroShop::Offer::too_dear) << i;
    EXPECT_TRUE(same(price_color(static_cast<int>(i)), BtnHero::kUnaffordableCost)) << i;
  }
  ASSERT_TRUE(click_entry(8));
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(note(), "Need " + std::to_string(cost(8)) + " more gold for Striker");
}

TEST_F(Shop, EveryHeroHasANameInEveryLanguage) {
  const UiText& table = *ui_text(e);
  for (size_t i = 0; i < Scr_GameData::In(e)->hero_data.size(); ++i) {
    const std::string& name = Scr_GameData::In(e)->hero_data[i].objHero.name;
    std::string key = "shop.hero.";
    for (char ch : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(table.has(key)) << key;
    EXPECT_EQ(table.get(key, Language::en), name);
    EXPECT_NE(table.get(key, Language::zh), name) << key;
  }
}

TEST_F(Shop, TheLanguageSwitchChangesEveryTextAtOnceAndIsRemembered) {
  open_with(100, {6});
  ASSERT_TRUE(click_entry(6));  // a note is showing
  ASSERT_TRUE(click_entry(7));  // too dear: the note now says what is missing
  EXPECT_EQ(text("Lobby/BtnPlay/Text"), "Play");
  EXPECT_EQ(text("Language/Text"), "中文") << "the switch names the other language in its own words";

  ASSERT_TRUE(click("Language"));
  e.frame();
  EXPECT_EQ(ui_text(e)->language(), Language::zh);
  EXPECT_EQ(e.prefs().get_string("lang"), "zh");
  const std::pair<const char*, const char*> shown[] = {
      {"Lobby/Title", "大厅"},          {"Lobby/CapGold", "金币"},       {"Lobby/CapName", "名字"},
      {"Lobby/CapShop", "英雄商店"},    {"Lobby/BtnPlay/Text", "开始"},  {"Lobby/BtnBack/Text", "返回"},
      {"Language/Text", "English"},
      {"ShopDialog/Note", "还差 800 金币才能购买 堡垒"},
  };
  for (const auto& [path, expected] : shown) EXPECT_EQ(text(path), expected) << path;
  EXPECT_EQ(text_of_badge(6), "已拥有");
  e.find("Lobby/BtnTest")->set_active(true);  // shown only in a --dev run: its label follows once shown
  EXPECT_EQ(text("Lobby/BtnTest/Text"), "测试");

  ASSERT_TRUE(click_entry(6));  // owned: the note in the new language
  EXPECT_EQ(note(), "你已拥有 爆破手");
  ASSERT_TRUE(click("Language"));
  e.frame();
  EXPECT_EQ(e.prefs().get_string("lang"), "en");
  EXPECT_EQ(note(), "You own Blaster already");
  EXPECT_EQ(text("Lobby/CapShop"), "Hero shop");
  EXPECT_EQ(text_of_badge(6), "Owned");
}

// A question asked in one language is asked again in the other when the switch is pressed.
TEST_F(Shop, AnOpenDialogFollowsTheLanguage) {
  open_with(5000);
  ASSERT_TRUE(click_entry(9));
  EXPECT_EQ(question(), "Buy Cannoneer for 1200 gold?");
  ASSERT_TRUE(click("Language"));
  e.frame();
  EXPECT_EQ(question(), "购买 炮手，花费 1200 金币？");
  EXPECT_EQ(text("ShopDialog/Confirm/Box/BtnBuy/Text"), "购买");
  EXPECT_EQ(text("ShopDialog/Confirm/Box/BtnCancel/Text"), "取消");
}

// Two runs on one profile folder: the second starts in the language the first switched to.
TEST(LanguageSwitch, ANewRunOnTheSameProfileStartsInTheChosenLanguage) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("rf_shop_lang_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto run = [&](bool press) {
    ProfileStore profile = open_profile_store(folder);
    EXPECT_TRUE(profile.saving);
    Engine e(arena_config(), std::move(profile.store));
    set_up_engine(e);
    EXPECT_TRUE(e.load_scene_now("room_name"));
    e.frame();
    const Language at_start = ui_text(e)->language();
    if (press) {
      EXPECT_TRUE(e.find("Language")->get<Button>()->click());
    }
    e.frame();
    return std::pair{at_start, e.find("Lobby/BtnPlay/Text")->get<TextLabel>()->text};
  };
  EXPECT_EQ(run(true), (std::pair{Language::zh, std::string("Play")}));
  EXPECT_EQ(run(false), (std::pair{Language::en, std::string("Play")}));
  EXPECT_EQ(run(true), (std::pair{Language::en, std::string("开始")}));
  EXPECT_EQ(run(false), (std::pair{Language::zh, std::string("开始")}));
  std::filesystem::remove_all(folder);
}

TEST(GoldCeiling, AdditionsStopAtTheCeilingAndNeverLowerABalance) {
  constexpr int top = gold::kCeiling;
  static_assert(top == 999'999'999);
  struct Case {
    int balance;
    long long amount;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 0},
      {700, 300, 1000},
      {top - 301, 300, top - 1},
      {top - 300, 300, top},
      {top - 299, 300, top},
      {top, 1, top},
      {top, 3000, top},
      {top - 1, LLONG_MAX, top},
      {INT_MAX, 300, INT_MAX},  // above the ceiling from before there was one: kept
      {top + 1, 0, top + 1},
      {500, -200, 500},  // additions only add
      {-40, 30, -10},
  };
  for (const Case& c : cases) EXPECT_EQ(gold::add(c.balance, c.amount), c.expected) << c.balance << " + " << c.amount;
  const std::pair<long long, int> clamps[] = {
      {-5, 0}, {0, 0}, {700, 700}, {top, top}, {top + 1LL, top}, {INT_MAX, top}, {LLONG_MAX, top}, {LLONG_MIN, 0},
  };
  for (const auto& [value, expected] : clamps) EXPECT_EQ(gold::clamp(value), expected) << value;
}

// The three places the game adds gold, each from just under the ceiling and from the ceiling, each
// on a fresh engine and profile.
class GoldPaths : public ::testing::Test {
 protected:
  Engine& open_game(int gold) {
    engine = std::make_unique<Engine>(arena_config());
    set_up_engine(*engine);
    Engine& e = *engine;
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    EXPECT_TRUE(e.prefs().set_int("gold", gold));
    EXPECT_TRUE(e.prefs().set_int("level", 0));
    EXPECT_TRUE(e.load_scene_now("room_game"));
    e.for_each_behaviour([](Behaviour& b) {
      if (auto* map = dynamic_cast<Control_Map*>(&b)) map->maxAI_Offline = 0;
    });
    e.frame();
    return e;
  }
  bool click(const char* path) { return engine->find(path)->get<Button>()->click(); }
  int gold() { return engine->prefs().get_int("gold"); }

  std::unique_ptr<Engine> engine;
};

TEST_F(GoldPaths, TheExitAwardTheLevelRewardAndTheAccountStopAtTheCeiling) {
  const int top = gold::kCeiling;
  for (const int start : {top - 10, top}) {
    SCOPED_TRACE(start);
    UI_Hero::In(open_game(start))->txt_score->text = "3000";  // 300 gold
    ASSERT_TRUE(click("BtnExit"));
    EXPECT_EQ(gold(), top);

    GameWin* game = GameWin::registered(open_game(start));
    ASSERT_NE(game, nullptr);
    for (int k = 0; k < game->GameTarget; ++k) game->count_kill();
    engine->frame();
    ASSERT_TRUE(click("Outcome/WinPanel/BtnWin"));
    EXPECT_EQ(gold(), top);
  }
  const std::pair<int, int> stored[] = {{INT_MAX, top}, {top + 1, top}, {top, top}, {-5, 0}, {1234, 1234}};
  for (const auto& [held, expected] : stored)
    for (const MergeCase which : {MergeCase::first_account, MergeCase::same_account, MergeCase::other_account})
      EXPECT_EQ(merged_holdings(which, {.gold = 0}, 0, {.gold = held}).gold, expected) << held;
}

}  // namespace
}  // namespace rf::test
