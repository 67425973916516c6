/*
 * Copies the turn controller's state into the report and changes nothing in the game. The
 * controller is required: without one the function returns early and no "dice" key is added. A
 * missing map only sets squares to 0.
 */
#include "dice/dice_report.h"

#include "dice/Control_Game.h"
#include "dice/Map_Control.h"
#include "dice/Scr_Dice.h"

namespace rf {

void add_dice_report(Engine& engine, nlohmann::json& report) {
  const Control_Game* game = Control_Game::In(engine);
  if (!game) return;
  const Map_Control* map = Map_Control::In(engine);
  nlohmann::json turns = nlohmann::json::array();
  for (const DiceTurn& t : game->turns())
    turns.push_back({{"from", t.from}, {"read", t.read}, {"faces", t.faces}, {"sum", t.sum}, {"to", t.to}});
  // Assigning replaces an earlier "dice" value instead of merging with it.
  report["dice"] = {
      {"status", game->status},
      {"dice1", game->dice1},
      {"dice2", game->dice2},
      {"dice3", game->dice3},
      {"dice_sun", game->dice_sun},
      {"Num_Home", game->Num_Home},
      {"squares", map ? map->home.size() : 0},
      {"dice_on_board", engine.count_with_tag(Scr_Dice::kTag)},
      {"turns_played", game->turns_played()},
      {"rolls_given_up", game->rolls_given_up()},
      {"turns", std::move(turns)},
  };
}

}  // namespace rf
