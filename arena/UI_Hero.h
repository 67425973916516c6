#pragma once
// The local player's in-match HUD and the only owner of the hero-building rule. It shows the local
// avatar's score, box points, health and hero count ("N/18"), holds the roster of hero buttons
// (BtnHero) built once when it is created, and offers the scan and the health reward.
// Other arena behaviours use its slots: the local avatar stores itself in `player` and shows
// `panel_end` when it dies; the exit award reads `txt_score`.
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/template_ref.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class BtnHero;
class Player_Control;

class UI_Hero : public Behaviour {
 public:
  static constexpr const char* kButtonTemplate = "BtnHero";
  static constexpr const char* kMarkerTemplate = "MakeR";
  static constexpr int kScanCost = 20;
  static constexpr float kMarkerSeconds = 5;
  static constexpr float kRewardHealth = 150;
  static constexpr int kStartingHeroes = 6;  // catalogue entries 0..5, always on the roster
  static constexpr int kRewardHeroes = 10;   // the reward flag adds entries 0..9
  static constexpr const char* kHeroCountSuffix = "/18";

  static UI_Hero* In(const Engine& engine);

  Ref<Player_Control> player;  // the local avatar; absent until it exists and once it is gone
  ObjectRef panel_hero;        // its children are the roster buttons, in creation order
  ObjectRef panel_end;         // the end-of-life panel, hidden until the local avatar dies
  Ref<TextLabel> txt_score;
  Ref<TextLabel> txt_box;
  Ref<TextLabel> txt_max;
  Ref<Slider> slider_Hp;
  Ref<TextLabel> txt_hp;  // health as numbers, "150/100": the slider reads full above the maximum
  ObjectRef btnScan;  // wired in the scene
  Ref<Button> Reward;  // wired in the scene

  // Adds a roster button for catalogue entry `idd`, unless a button with the same picture exists
  // or the index is past the catalogue.
  void addHero(int idd);
  // Builds hero `idd` for the local avatar when it has an avatar, fewer than 18 heroes, enough box
  // points and a cooled-down button for it; otherwise does nothing.
  void CreHero(int idd);
  // Whether the local avatar could pay for hero `idd` now: present, under 18 heroes and enough
  // box points (a button's cooldown aside). Roster buttons show it.
  bool affordable(int idd);
  // "hp/max" in whole points, the health rounded up so a living avatar never reads 0.
  static std::string health_text(float hp, float hp_max);
  // Spends 20 box points to mark every other avatar and bot for 5 s (on this peer only).
  void BtnScan();
  // Offers a reward ad that adds 150 health to the local avatar.
  void AddHealth();

  // The roster buttons, in order.
  std::vector<BtnHero*> buttons() const;

  void on_create() override;
  void on_frame() override;
  void on_destroy() override;

 private:
  void build_roster();
  void mark(SceneObject& target);
};

}  // namespace rf
