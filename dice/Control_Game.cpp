#include "dice/Control_Game.h"

#include <cmath>

#include "dice/Map_Control.h"
#include "dice/Scr_Dice.h"
#include "dice/UIImageDice.h"
#include "dice/status_caption.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/engine.h"
#include "platform/engine/geometry3d.h"
#include "platform/physics/physics3d.h"

namespace rf {
namespace {

constexpr float kTwoPi = 6.2831853f;

// A rotation drawn uniformly over all rotations (Shoemake's method).
Quat random_rotation(Random& random) {
  // u1 splits the unit length between two pairs, as a*a + b*b = 1: u1 = 0.25 gives a = 0.866 and b
  // = 0.5. u2 and u3 turn each pair by its own angle.
  const float u1 = random.value(), u2 = random.value(), u3 = random.value();
  const float a = std::sqrt(1 - u1), b = std::sqrt(u1);
  return Quat{a * std::sin(kTwoPi * u2), a * std::cos(kTwoPi * u2), b * std::sin(kTwoPi * u3),
              b * std::cos(kTwoPi * u3)}
      .normalized();
}

}  // namespace

Control_Game* Control_Game::In(const Engine& engine) { return engine.singletons().get<Control_Game>(); }

void Control_Game::on_create() {
  expose("Roll", [this] { Roll(); });
  expose("get_Status", [this] { get_Status(); });
}

void Control_Game::on_start() {
  engine().singletons().set<Control_Game>(this);
  // get_Status() tests for 0 before it decrements, so from 2 the first two ticks only count down
  // and the third opens the roll panel. Afterwards it stays 0, and later turns open at the next
  // tick.
  time = 2;
  status = kStart;
  after("get_Status", 1, [this] { get_Status(); });
}

void Control_Game::on_destroy() { engine().singletons().clear<Control_Game>(this); }

UIImageDice* Control_Game::picture(const ObjectRef& holder) const {
  SceneObject* o = holder.get();
  return o ? o->get<UIImageDice>() : nullptr;
}

// True only with exactly three dice, all stopped. On false `faces` may be partly filled, so
// callers must not use it then.
bool Control_Game::dice_settled(std::array<int, 3>& faces) const {
  const std::vector<SceneObject*> dice = engine().find_with_tag(Scr_Dice::kTag);
  if (dice.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    const Scr_Dice* d = dice[i]->get<Scr_Dice>();
    if (!d || !d->stop_dice) return false;
    faces[i] = d->point;
  }
  return true;
}

void Control_Game::get_Status() {
  std::array<int, 3> faces{};
  if (status == kStart && time == 0) {
    status = kRoll;
    set_active(panel_Roll, true);
  } else if (status == kRolled && dice_settled(faces)) {
    // The settled test comes before the give-up count, so dice that stop by the last allowed tick
    // still count. rolled_ticks_ grows only on ticks that find the dice unsettled.
    show_result(faces);
  } else if (status == kRolled && ++rolled_ticks_ >= roll_give_up_ticks) {
    give_up_roll();
  }
  if (time > 0) --time;
  after("get_Status", 1, [this] { get_Status(); });
}

void Control_Game::show_result(const std::array<int, 3>& faces) {
  // Kept apart from dice1 to dice3, which count_down() may overwrite, so the turn record can hold
  // both the rolled and the final faces.
  read_ = faces;
  dice1 = faces[0];
  dice2 = faces[1];
  dice3 = faces[2];
  const ObjectRef* holders[] = {&ui_dice1, &ui_dice2, &ui_dice3};
  for (size_t i = 0; i < 3; ++i)
    if (UIImageDice* p = picture(*holders[i])) p->point = faces[i];
  time_dice_edit = kShowSeconds;
  if (Slider* s = slider_time_dice.get()) {
    s->max_value = kShowSeconds;
    s->set_value(kShowSeconds);
  }
  // Turned on after the pictures took their faces, so each shows its face when it appears.
  set_active(panel_ShowDice, true);
  // The label shows the sum the walk will take (what the pictures show), not the steps left
  // over from the last turn.
  if (SceneObject* panel = panel_ShowDice.get())
    if (TextLabel* label = panel->get_in_children<TextLabel>()) label->text = std::to_string(picture_sum());
  status = kShow;
}

int Control_Game::picture_sum() const {
  int sum = 0;
  for (const ObjectRef* h : {&ui_dice1, &ui_dice2, &ui_dice3})
    if (const UIImageDice* p = picture(*h)) sum += p->point;
  return sum;
}

void Control_Game::give_up_roll() {
  // Leftover dice would join those of the next roll, and dice_settled() refuses any number but
  // three.
  for (SceneObject* d : engine().find_with_tag(Scr_Dice::kTag)) engine().destroy(d);
  ++rolls_given_up_;
  engine().log().info("Dice: roll taken back, offering it again");
  status = kRoll;
  set_active(panel_Roll, true);
}

void Control_Game::Roll() {
  Camera3D* camera = Camera3D::main(engine());
  phys::Physics3D* physics = engine().module<phys::Physics3D>();
  int made = 0;
  for (float offset : kDiceOffsets) {
    if (!camera || !physics) break;
    const Ray3D ray = camera->viewport_ray(0.5f, 0.5f);
    phys::RayHit3DObject hit;
    // A ray that hits nothing skips this die. The turn still enters kRolled below; with fewer than
    // three dice it cannot settle, and get_Status() takes the roll back when its ticks run out.
    if (!physics->ray_cast(ray.origin, ray.direction, ray_length, hit)) continue;
    const Vec3 at = hit.point + kWorldRight * offset + kWorldUp * kDropHeight;
    if (engine().spawn(Scr_Dice::kTemplate, at, random_rotation(engine().random()))) ++made;
  }
  if (made < 3) engine().log().info("Dice: the roll made " + std::to_string(made) + " of 3 dice");
  rolled_ticks_ = 0;
  status = kRolled;
  set_active(panel_Roll, false);
}

void Control_Game::on_frame() {
  const float dt = engine().clock().delta();
  if (time_dice_edit > 0 && status == kShow)
    count_down(dt);
  else if (status == kWalk)
    walk();
  // Runs in every status, because the token may still be on its last leg when walk() has already
  // gone back to kStart.
  move_token(dt);
}

// After the frame's timers, so the label shows the state the status tick just set.
void Control_Game::on_after_frame() { show_status(engine(), txt_status.get(), status); }

void Control_Game::count_down(float dt) {
  time_dice_edit -= dt;
  if (Slider* s = slider_time_dice.get()) s->set_value(time_dice_edit);
  if (SceneObject* panel = panel_ShowDice.get())
    if (TextLabel* label = panel->get_in_children<TextLabel>()) label->text = std::to_string(picture_sum());
  if (time_dice_edit > 0) return;
  // The pictures hold the faces now: the player may have stepped them.
  if (const UIImageDice* p = picture(ui_dice1)) dice1 = p->point;
  if (const UIImageDice* p = picture(ui_dice2)) dice2 = p->point;
  if (const UIImageDice* p = picture(ui_dice3)) dice3 = p->point;
  // Fixes the length of the walk: faces 2, 5 and 6 give 13 steps. A die without a picture keeps
  // its rolled face.
  dice_sun = dice1 + dice2 + dice3;
  set_active(panel_ShowDice, false);
  status = kWalk;
  for (SceneObject* d : engine().find_with_tag(Scr_Dice::kTag)) engine().destroy(d);
  // Num_Home is still the starting square here, and -1 marks the end as open until walk() fills it
  // in. The trimming below keeps at least one record, so this newest one survives even if
  // kept_turns is 0.
  turns_.push_back({Num_Home, read_, {dice1, dice2, dice3}, dice_sun, -1});
  while (turns_.size() > static_cast<size_t>(std::max(kept_turns, 1))) turns_.pop_front();
  ++turns_played_;
}

void Control_Game::walk() {
  // Reached the frame after the last step was handed out, so Num_Home is already the final square.
  if (dice_sun < 1) {
    status = kStart;
    if (!turns_.empty() && turns_.back().to < 0) turns_.back().to = Num_Home;
    return;
  }
  const Map_Control* map = Map_Control::In(engine());
  const SceneObject* token = player.get();
  if (!map || !token || Num_Home < 0 || static_cast<size_t>(Num_Home) >= map->home.size()) return;
  const SceneObject* square = map->home[static_cast<size_t>(Num_Home)].get();
  // The next step waits until the token is near its current square; otherwise Num_Home would run
  // ahead and the token would cut across the board.
  if (!square || distance(token->transform().position(), square->transform().position()) > kNearSquare) return;
  if (dice_sun > 0) {
    --dice_sun;
    ++Num_Home;
    // The board is a loop: with 40 squares, 3 steps from 38 lead to 39, 0 and 1.
    if (Num_Home == static_cast<int>(map->home.size())) Num_Home = 0;
  }
}

void Control_Game::move_token(float dt) {
  const Map_Control* map = Map_Control::In(engine());
  SceneObject* token = player.get();
  if (!map || !token || Num_Home < 0 || static_cast<size_t>(Num_Home) >= map->home.size()) return;
  const SceneObject* square = map->home[static_cast<size_t>(Num_Home)].get();
  if (!square) return;
  const Vec3 here = token->transform().position(), there = square->transform().position();
  // Uses the same limit as walk(): movement stops just where walk() accepts arrival. Stopping
  // farther out would leave the turn stuck in kWalk.
  if (distance(here, there) > kNearSquare) token->transform().set_position(move_towards(here, there, kWalkSpeed * dt));
}

}  // namespace rf
