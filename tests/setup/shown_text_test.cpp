// What a player sees in each interface language, frame by frame, through every panel of the match,
// the loading screen, the ad dialogs and the dice board: never a key of the text table in place of
// its text, never the other language's text, and in English no Chinese or Thai beyond the fighters'
// names (which are data, not interface).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ads/AdEmpty.h"
#include "app/game_setup.h"
#include "arena/Control_Map.h"
#include "arena/GameWin.h"
#include "arena/Player_Control.h"
#include "arena/QuitConfirm.h"
#include "arena/UI_Hero.h"
#include "arena/UI_Hint.h"
#include "dice/Control_Game.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"
#include "platform/engine/ui_text.h"
#include "platform/render/scene_draw_list.h"

namespace rf::test {
namespace {

// Every text of one drawn frame, with the moment it was seen.
struct Seen {
  std::string moment, text;
};

class ShownText : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override { renew(); }
  // A fresh run in the language under test.
  void renew() {
    engine_ = std::make_unique<Engine>(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT, .seed = 5});
    std::string error;
    ASSERT_TRUE(app::set_up_game(e(), {.offline = true}, error)) << error;
    table_ = ui_text(e());
    ASSERT_NE(table_, nullptr);
    table_->set_language(GetParam());
  }

  Engine& e() { return *engine_; }
  Language other() const { return GetParam() == Language::zh ? Language::en : Language::zh; }

  void look(const std::string& moment) {
    size_t drawn = 0;
    for (const render::DrawCommand& c : render::build_draw_list(e(), {}).commands)
      if (const auto* t = std::get_if<render::TextCommand>(&c)) {
        seen_.push_back({moment, t->text});
        ++drawn;
      }
    EXPECT_GT(drawn, 0u) << moment << ": nothing drawn";
  }
  bool drawn(const std::string& text) const {
    for (const Seen& s : seen_)
      if (s.text == text) return true;
    return false;
  }
  template <class F>
  bool run_until(F done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) e().frame();
    return done();
  }
  SceneObject* find(const char* path) {
    SceneObject* o = e().find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }

  // A match offline without bots, up to its first hint.
  void open_match() {
    ASSERT_TRUE(e().load_scene_now("room_game"));
    e().for_each_behaviour([](Behaviour& b) {
      if (auto* map = dynamic_cast<Control_Map*>(&b)) map->maxAI_Offline = 0;
    });
    ASSERT_TRUE(run_until([&] { return UI_Hero::In(e()) && UI_Hero::In(e())->player; }, 60 * 10));
    ASSERT_TRUE(run_until([&] { return UI_Hint::In(e())->showing(); }, 60 * 10));
  }

  void walk_the_match() {
    open_match();
    look("the match with its first hint");
    UI_Hint::In(e())->Dismiss();

    ASSERT_TRUE(find("HUD/BtnDelHero")->get<Button>()->click());
    e().frame();
    look("the removal panel");
    find("HUD/PanelDelHero")->set_active(false);

    e().for_each_behaviour([](Behaviour& b) {
      if (auto* q = dynamic_cast<QuitConfirm*>(&b)) q->Ask();
    });
    e().frame();
    ASSERT_TRUE(find("QuitConfirm/Panel")->active());
    look("the quit question");
    e().for_each_behaviour([](Behaviour& b) {
      if (auto* q = dynamic_cast<QuitConfirm*>(&b)) q->Stay();
    });

    // The reward question, the loop question and the loading panel of the ad controller.
    AdEmpty* ads = AdEmpty::Instance(e());
    ASSERT_NE(ads, nullptr);
    ads->AdTag = true;
    ASSERT_TRUE(find("HUD/BtnReward")->get<Button>()->click());
    look("the reward question");
    EXPECT_TRUE(drawn(tr(e(), "arena.hud.health_question")));
    ads->Btn_No();
    ads->ShowLoopDialog();
    look("the loop question");
    ads->Btn_NoLoop();
    ads->Input(ads->Loading2);
    look("the loading panel");
    e().clock().set_time_scale(1);
    run_until([&] { return !ads->Loading2.get()->active(); }, 60 * 3);

    find("HUD/PanelEnd")->set_active(true);
    look("the end-of-life panel");
    find("HUD/PanelEnd")->set_active(false);

    GameWin* outcome = GameWin::registered(e());
    outcome->player_killed = outcome->GameTarget;
    e().frame();
    ASSERT_TRUE(outcome->winFlag);
    look("the win panel");
    EXPECT_TRUE(drawn(tr(e(), "arena.outcome.reward_one", {"1", "300"})));

    // A second run's match, lost on time.
    renew();
    open_match();
    outcome = GameWin::registered(e());
    outcome->levelTime = 1;
    ASSERT_TRUE(run_until([&] { return outcome->failFlag; }, 60 * 2));
    look("the fail panel");
    EXPECT_TRUE(drawn(tr(e(), "arena.fail.time_up")));
  }

  void walk_the_rest() {
    e().clock().set_time_scale(1);  // as the fail panel's button leaves it
    ASSERT_TRUE(e().load_scene_now("room_loading"));
    e().frame();
    look("the loading screen");

    ASSERT_TRUE(e().load_scene_now("room_dice"));
    Control_Game* game = nullptr;
    ASSERT_TRUE(run_until([&] { return (game = Control_Game::In(e())) && game->status == Control_Game::kRoll; }, 60 * 6));
    look("the dice board's roll");
    game->Roll();
    ASSERT_TRUE(run_until([&] { return game->status == Control_Game::kShow; }, 60 * 15));
    e().frame();
    look("the dice board's result");
  }

  std::unique_ptr<Engine> engine_;
  UiText* table_ = nullptr;
  std::vector<Seen> seen_;
};

bool has_chinese_or_thai(const std::string& text) {
  // UTF-8 lead bytes of U+0E00..U+0E7F (Thai) are E0 B8/B9; of U+2E80..U+9FFF and the full-width
  // forms, E2 BA.. to E9 and EF BC..BF.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]), n = static_cast<unsigned char>(text[i + 1]);
    if (b == 0xE0 && (n == 0xB8 || n == 0xB9)) return true;
    if ((b == 0xE2 && n >= 0xBA) || (b >= 0xE3 && b <= 0xE9) || (b == 0xEF && n >= 0xBC)) return true;
  }
  return false;
}

TEST_P(ShownText, EveryPanelShowsTextsOfItsOwnLanguageAndNoKeys) {
  walk_the_match();
  walk_the_rest();
  ASSERT_FALSE(HasFailure());

  const std::regex key_like(R"([a-z][a-z0-9_]*(\.[a-z0-9_]+)+)");
  // Fighters go by names such as "敌人123" (bots) whatever the interface's language.
  const std::regex name(R"(敌人[0-9]+)");
  std::set<std::string> other_texts;
  for (const std::string& key : table_->keys())
    if (table_->get(key, other()) != table_->get(key, GetParam())) other_texts.insert(table_->get(key, other()));
  for (const Seen& s : seen_) {
    SCOPED_TRACE(s.moment + ": \"" + s.text + "\"");
    EXPECT_FALSE(table_->has(s.text) || std::regex_match(s.text, key_like)) << "a key shown as text";
    EXPECT_FALSE(other_texts.contains(s.text)) << "a text of the other language";
    if (GetParam() == Language::en) EXPECT_FALSE(has_chinese_or_thai(std::regex_replace(s.text, name, "")));
  }
  // The converted captions reached the screen in this language.
  for (const char* key : {"arena.hud.score", "arena.hint.close", "arena.remove.title", "arena.quit.question",
                          "arena.end.hint", "arena.win.title", "arena.fail.title", "ads.loading", "ads.loop_question",
                          "dice.roll", "dice.tap_to_change", "dice.status.show"})
    EXPECT_TRUE(drawn(tr(e(), key))) << key;
}

INSTANTIATE_TEST_SUITE_P(EachLanguage, ShownText, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(language_code(info.param)); });

}  // namespace
}  // namespace rf::test
