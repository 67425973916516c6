#include "arena/arena_report.h"

#include "arena/AI_Control.h"
#include "arena/GameWin.h"
#include "arena/Hero_Control.h"
#include "arena/Player_Control.h"
#include "arena/Table.h"
#include "arena/UI_Hero.h"
#include "arena/UI_Hint.h"
#include "platform/room/network_view.h"

namespace rf {
namespace {

using nlohmann::json;

json seconds_or_null(const std::optional<double>& t) { return t ? json(*t) : json(nullptr); }

json local_avatar(const Player_Control* p) {
  if (!p) return nullptr;
  const Vec3 at = p->transform().position();
  return {{"name", p->player_name},
          {"score", p->player_score},
          {"box", p->player_box},
          {"hp", p->player_hp},
          {"hp_max", p->player_hpmax},
          {"hpmax", p->player_hpmax},
          {"heroes", p->hero_count()},
          {"unproven_kill_credits", p->unproven_kill_credits()},
          {"x", at.x},
          {"y", at.y}};
}

json avatar_entry(const Player_Control& p) {
  const Vec3 at = p.transform().position();
  // An avatar without a network view is reported with owner 0.
  const room::NetworkView* v = p.view();
  return {{"name", p.player_name}, {"owner", v ? v->owner() : 0}, {"x", at.x}, {"y", at.y}, {"local", p.owned_here()}};
}

// --- bots ---
json bot_entry(const AI_Control& b) {
  const room::NetworkView* v = b.view();
  return {{"name", b.player_name},
          {"score", b.player_score},
          {"hp", b.player_hp},
          {"heroes", b.hero_count()},
          {"owner", v ? v->owner() : 0}};
}

json bots_report(Engine& engine) {
  // Starts as an explicit array, so a scene without bots reports [] and not null.
  json bots = json::array();
  engine.for_each_behaviour([&](Behaviour& b) {
    if (const auto* bot = dynamic_cast<const AI_Control*>(&b); bot && !b.object().marked_for_destroy())
      bots.push_back(bot_entry(*bot));
  });
  return bots;
}

}  // namespace

void add_arena_report(Engine& engine, json& report) {
  const Player_Control* local = nullptr;
  if (const UI_Hero* hud = UI_Hero::In(engine)) local = hud->player.get();
  json avatars = json::array();
  size_t heroes = 0;
  engine.for_each_behaviour([&](Behaviour& b) {
    if (b.object().marked_for_destroy()) return;
    if (const auto* p = dynamic_cast<const Player_Control*>(&b)) {
      avatars.push_back(avatar_entry(*p));
      if (!local && p->owned_here()) local = p;
    } else if (dynamic_cast<const Hero_Control*>(&b)) {
      ++heroes;
    }
  });
  report["local"] = local_avatar(local);
  report["avatars"] = std::move(avatars);
  report["boxes"] = engine.count_with_tag("Box");
  report["bullets"] = engine.count_with_tag("Amm");
  report["hero_units"] = heroes;
  report["bots"] = bots_report(engine);
  const UI_Hint* hints = UI_Hint::In(engine);
  report["hints"] = hints ? json(hints->shown()) : json(nullptr);
}

void add_outcome_report(Engine& engine, json& report) {
  json match = nullptr;
  if (const GameWin* g = GameWin::registered(engine))
    match = {{"level", g->level()},
             {"target", g->GameTarget},
             {"killed", g->player_killed},
             {"time_left", g->levelTime},
             {"won", g->winFlag},
             {"failed", g->failFlag},
             {"left", g->left()},
             {"avatar_died_at", seconds_or_null(g->avatar_died_at())},
             {"ended_at", seconds_or_null(g->ended_at())}};
  json scoreboard = nullptr;
  engine.for_each_behaviour([&](Behaviour& b) {
    if (const auto* t = dynamic_cast<const Table*>(&b); t && scoreboard.is_null() && !b.object().marked_for_destroy())
      scoreboard = t->row_texts();
  });
  report["match"] = std::move(match);
  report["scoreboard"] = std::move(scoreboard);
  report["time_scale"] = engine.clock().time_scale();
}

}  // namespace rf
