#pragma once
// The avatar a human player steers. Every peer holds a copy; the owner's copy reads input, moves,
// aims, fires (the firing flag the gun heroes read), regenerates, publishes the score and decides
// death. Every copy keeps the hero units on their ring places and takes bullet hits.
#include "arena/Collector.h"

namespace rf {

class Player_Control : public Collector {
 public:
  static constexpr float kArenaHalfSize = 200;  // avatars stay within ±200 on x and y
  static constexpr float kTurnRate = 7;         // blend factor per second toward the aim
  static constexpr float kRegen = 5;            // health per second while below the maximum
  static constexpr int kKillReward = 10;        // score and box points per "AddScore"
  static constexpr int kBoxReward = 10;
  static constexpr int kTestBox = 99999;
  static constexpr int kRewardBox = 500;
  static constexpr float kStickFire = 0.5f;  // the "Atk" stick fires beyond this distance
  static constexpr const char* kScoreProperty = "score";
  static constexpr const char* kMakeTemplate = "Make";  // the build effect over a new avatar

  float player_speed = 0;  // units per second
  bool Control_PC = false;
  float angel_move = 0;  // aim, degrees counter-clockwise from +x

  int box_reward() const override { return kBoxReward; }
  void AddScore() override;
  // Once a second: score property and regeneration on the owner; hero visibility everywhere.
  void ShowHero();

  void on_create() override;
  void on_frame() override;
  void on_after_frame() override;
  void on_contact(SceneObject& other) override;

 private:
  void set_up_local_player();
  void read_movement(float dt);
  void read_aim();
  void turn(float dt);
  void read_fire();
  void clamp_to_arena();
  void publish_score();
  void die(SceneObject* shooter);
  bool dead_ = false;  // the owner already reported this avatar's death
  int published_score_ = 0;  // the owner's "score" property as last set
};

}  // namespace rf
