/*
 * Binds the board's component types to their registry names, with the code that fills their
 * fields. The controller's reader also checks ranges once its fields are read; the other readers
 * take values as given, and Scr_Dice is registered without one.
 */
#include "dice/register_dice.h"

#include "dice/Control_Game.h"
#include "dice/Map_Control.h"
#include "dice/Scr_Dice.h"
#include "dice/Scr_Home.h"
#include "dice/UIImageDice.h"

namespace rf {
namespace {

void read_controller(Control_Game& c, FieldReader& r) {
  r.read("player", c.player);
  r.read("Num_Home", c.Num_Home);
  r.read("txt_status", c.txt_status);
  r.read("panel_Roll", c.panel_Roll);
  r.read("panel_ShowDice", c.panel_ShowDice);
  r.read("ui_dice1", c.ui_dice1);
  r.read("ui_dice2", c.ui_dice2);
  r.read("ui_dice3", c.ui_dice3);
  r.read("slider_time_dice", c.slider_time_dice);
  r.read("roll_give_up_ticks", c.roll_give_up_ticks);
  r.read("ray_length", c.ray_length);
  r.read("kept_turns", c.kept_turns);
  // No upper bound here: the squares belong to Map_Control, which adds to its list when it starts.
  if (c.Num_Home < 0) r.fail("Num_Home", "must not be negative");
  if (c.roll_give_up_ticks < 1 || c.roll_give_up_ticks > 3600) r.fail("roll_give_up_ticks", "must be 1 to 3600");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(c.ray_length > 0 && c.ray_length <= 1e6f)) r.fail("ray_length", "must be above 0 and at most 1e6");
  if (c.kept_turns < 1 || c.kept_turns > 1000) r.fail("kept_turns", "must be 1 to 1000");
}

void read_picture(UIImageDice& p, FieldReader& r) {
  r.read("dice", p.dice);
  r.read("Camera", p.Camera);
  // No range check is needed: outside 1 to 6 the camera takes the side of face 1.
  r.read("point", p.point);
  r.read("rawimg", p.rawimg);
}

}  // namespace

void register_dice_components(ComponentRegistry& registry) {
  registry.add<Control_Game>("Control_Game", read_controller);
  registry.add<Map_Control>("Map_Control", [](Map_Control& m, FieldReader& r) {
    r.read("floor", m.floor);
    r.read("home", m.home);
  });
  registry.add<Scr_Home>("Scr_Home", [](Scr_Home& h, FieldReader& r) { r.read("home_int", h.home_int); });
  registry.add<Scr_Dice>("Scr_Dice");
  registry.add<UIImageDice>("UIImageDice", read_picture);
}

std::vector<std::string> dice_spawned_templates() { return {Scr_Dice::kTemplate}; }

}  // namespace rf
