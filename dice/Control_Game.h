#pragma once
// The board's turn controller: offers a roll, throws three dice, reads them once all have
// settled, shows them for three seconds (the player may still change the pictures), then walks
// the token forward by their sum, square by square round the ring.
#include <array>
#include <deque>
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class Engine;
class UIImageDice;

// One turn as it was played: the square it began on, the faces read off the dice, the faces that
// counted (the pictures may have been stepped), their sum, and where it ended.
struct DiceTurn {
  int from = 0;
  std::array<int, 3> read{};
  std::array<int, 3> faces{};
  int sum = 0;
  int to = -1;  // -1 while the walk goes on
};

class Control_Game : public Behaviour {
 public:
  // The turn states, as the status field holds them.
  static constexpr const char* kStart = "เริ่มเกม";
  static constexpr const char* kRoll = "ทอยเต๋า";
  static constexpr const char* kRolled = "ทอยแล้ว";
  static constexpr const char* kShow = "แสดงผล";
  static constexpr const char* kWalk = "เดิน";
  static constexpr float kShowSeconds = 3;
  static constexpr float kNearSquare = 0.1f;
  static constexpr float kWalkSpeed = 10;  // units per second
  static constexpr float kDropHeight = 10;
  static constexpr std::array<float, 3> kDiceOffsets{-3, -1, 1};

  ObjectRef player;
  int Num_Home = 0;
  std::string status;
  int time = 0;
  int dice1 = 0, dice2 = 0, dice3 = 0;
  int dice_sun = 0;
  Ref<TextLabel> txt_status;
  ObjectRef panel_Roll;
  ObjectRef panel_ShowDice;
  ObjectRef ui_dice1, ui_dice2, ui_dice3;
  Ref<Slider> slider_time_dice;
  float time_dice_edit = 0;

  // A roll that has not come to three settled dice after this many status ticks (a ray that
  // missed the board, a die lost) is taken back: its dice go and the roll is offered again.
  int roll_give_up_ticks = 10;
  float ray_length = 1000;  // how far the roll's ray looks for the board
  int kept_turns = 16;      // turns kept for the report

  static Control_Game* In(const Engine& engine);

  void Roll();
  void get_Status();

  const std::deque<DiceTurn>& turns() const { return turns_; }
  int turns_played() const { return turns_played_; }
  int rolls_given_up() const { return rolls_given_up_; }

  void on_create() override;
  void on_start() override;
  void on_frame() override;
  void on_after_frame() override;
  void on_destroy() override;

 private:
  UIImageDice* picture(const ObjectRef& holder) const;
  // True once three tagged dice exist and all have settled; their faces go to `faces`.
  bool dice_settled(std::array<int, 3>& faces) const;
  void show_result(const std::array<int, 3>& faces);
  void count_down(float dt);
  void walk();
  void move_token(float dt);
  void give_up_roll();
  int picture_sum() const;

  int rolled_ticks_ = 0;
  std::array<int, 3> read_{};  // this turn's faces as read off the dice
  std::deque<DiceTurn> turns_;
  int turns_played_ = 0;
  int rolls_given_up_ = 0;
};

}  // namespace rf
