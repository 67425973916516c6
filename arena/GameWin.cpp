#include "arena/GameWin.h"

#include <algorithm>

#include "arena/UI_Hero.h"
#include "data/AdPrompts.h"
#include "data/gold.h"
#include "data/pref_keys.h"
#include "data/profile_write.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

void show(ObjectRef panel) {
  if (SceneObject* o = panel.get()) o->set_active(true);
}

void set_text(const Ref<TextLabel>& label, std::string text) {
  if (TextLabel* t = label.get()) t->text = std::move(text);
}

// A result panel replaces the end-of-life panel, whose button has nothing left to do.
void hide_end_panel(const Engine& engine) {
  const UI_Hero* hud = UI_Hero::In(engine);
  if (SceneObject* panel = hud ? hud->panel_end.get() : nullptr) panel->set_active(false);
}

}  // namespace

GameWin* GameWin::registered(const Engine& engine) { return engine.singletons().get<GameWin>(); }

GameWin* GameWin::Instance(Engine& engine) {
  if (GameWin* g = registered(engine)) return g;
  // Detached: an inactive object of the current scene, so it never counts down or opens a panel,
  // and goes (and unregisters) with the scene.
  SceneObject* holder = engine.create_object("GameWin");
  holder->set_active(false);
  return holder->add<GameWin>();
}

int GameWin::level() const {
  return std::clamp(engine().prefs().get_int(pref::kLevel), 0, kLevels - 1);
}

void GameWin::on_create() {
  PreferenceStore& prefs = engine().prefs();
  // An absent level reads 0 as well, so a failed write changes nothing.
  if (!prefs.has_key(pref::kLevel)) (void)prefs.set_int(pref::kLevel, 0);
  engine().singletons().set(this);
  engine().singletons().set<PlayerKillCounter>(this);
  player_killed = 0;
  timer = 0;
  expose("Win", [this] { Win(); });
  expose("Fail", [this] { Fail(); });
  expose("Btn_GiveUp", [this] { Btn_GiveUp(); });
}

void GameWin::on_destroy() {
  engine().singletons().clear(this);
  engine().singletons().clear<PlayerKillCounter>(this);
}

void GameWin::on_start() {
  GameTarget = levelTarget[static_cast<size_t>(level())];
  levelTime = timeLimit[static_cast<size_t>(level())];
  show_time();
  winFlag = false;
  failFlag = false;
  started_at_ = engine().clock().time();
}

double GameWin::match_time() const { return engine().clock().time() - started_at_; }

void GameWin::mark_end() {
  if (!ended_at_) ended_at_ = match_time();
}

void GameWin::show_time() { set_text(timeText, tr(engine(), "arena.outcome.time_left", {std::to_string(levelTime)})); }

void GameWin::on_frame() {
  set_text(targetText,
           tr(engine(), "arena.outcome.kills", {std::to_string(player_killed), std::to_string(GameTarget)}));
  if (left_) return;
  decide_win();
  count_down();
}

void GameWin::decide_win() {
  // One outcome per match: a kill after the fail panel opened does not open the win panel too.
  if (player_killed < GameTarget || decided()) return;
  winFlag = true;
  mark_end();
  hide_end_panel(engine());
  show(winPanel);
  const std::string target = std::to_string(GameTarget);
  const std::string reward = std::to_string(winReward[static_cast<size_t>(level())]);
  set_text(rewardText, GameTarget == 1 ? tr(engine(), "arena.outcome.reward_one", {target, reward})
                                       : tr(engine(), "arena.outcome.reward", {target, reward}));
  engine().log().info("游戏胜利");
  ad_prompts(engine()).ADShowChaPing();
  engine().clock().set_time_scale(0);
}

void GameWin::count_down() {
  // The frame's time was taken before a pause this frame, so it still counts here.
  timer += engine().clock().delta();
  if (timer < 1) return;
  timer = 0;
  levelTime -= 1;
  show_time();
  // Once won, running out of time in the same frame does not open the fail panel as well.
  if (levelTime > 0 || decided()) return;
  lose(tr(engine(), "arena.fail.time_up"));
}

void GameWin::lose(std::string reason) {
  failFlag = true;
  set_text(failText, std::move(reason));
  mark_end();
  hide_end_panel(engine());
  show(failPanel);
  engine().log().info("游戏失败");
  ad_prompts(engine()).ADShowChaPing();
  engine().clock().set_time_scale(0);
}

void GameWin::Btn_GiveUp() {
  if (decided() || !object().active()) return;
  lose(tr(engine(), "arena.fail.defeated"));
}

void GameWin::Leave() {
  if (left_) return;
  left_ = true;
  leaving_ = true;
  mark_end();
  hide_end_panel(engine());
}

void GameWin::avatar_died() {
  if (!died_at_) died_at_ = match_time();
  // A death after the result keeps the result panel up; the end panel's button has nothing to do.
  if (decided()) hide_end_panel(engine());
}

void GameWin::Win() {
  if (leaving_) return;
  leaving_ = true;
  engine().clock().set_time_scale(1);
  PreferenceStore& prefs = engine().prefs();
  const int lvl = level();
  // The reward and the next level in one step: never the gold without the level, so a level is paid once.
  const int balance = gold::add(prefs.get_int(pref::kGold), winReward[static_cast<size_t>(lvl)]);
  std::vector<PrefEntry> result{{pref::kGold, balance}};
  if (lvl + 1 < kLevels) result.push_back({pref::kLevel, lvl + 1});
  save_or_log(engine(), result, "the level's reward");
  engine().log().info("切换场景");
  engine().load_scene(kNextScene);
}

void GameWin::Fail() {
  if (leaving_) return;
  leaving_ = true;
  engine().clock().set_time_scale(1);
  engine().log().info("切换场景");
  engine().load_scene(kNextScene);
}

}  // namespace rf
