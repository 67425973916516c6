#pragma once
// One roster button: the catalogue index of its hero, the picture, the key label, the box cost,
// the keyboard key that builds the hero, and the cooldown after a build. Keys go by the button's
// position in the roster: the first buttons get the settings asset's KeyHero in order, and
// buttons from position 29 on (or past the end of KeyHero) get none. Every frame it shows whether
// the local avatar can pay for its hero (UI_Hero::affordable) and the seconds of cooldown left.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/key_code.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class BtnHero : public Behaviour {
 public:
  static constexpr int kMaxKeyedButtons = 29;

  int idd = 0;
  Ref<Image> img_hero;
  Ref<TextLabel> txt_hero;  // the name of the button's key
  Ref<TextLabel> txt_box;   // the hero's box cost
  KeyCode Key = KeyCode::None;
  Ref<Image> img_delay;  // cooldown overlay, shown only while cooling down; fill runs 1 -> 0
  float time = 0;        // remaining cooldown, seconds; 0 when ready
  float Delaytime = 0;   // length of the current cooldown
  Ref<TextLabel> txt_delay;  // the whole seconds of cooldown left, shown over the overlay; optional

  // How a button that the avatar cannot pay for looks: the picture greyed, the cost in red.
  static constexpr Color kUnaffordablePicture{0.4f, 0.4f, 0.45f, 1};
  static constexpr Color kUnaffordableCost{1.0f, 0.35f, 0.3f, 1};

  // The key of the button at `position` in the roster; None when it has none.
  static KeyCode key_for_position(const std::vector<KeyCode>& keys, size_t position);
  // How a key is written on a button: its enumeration name with "Alpha" written `alpha_word` (the
  // text table's word for it, "阿尔法" in Chinese); empty for none.
  static std::string key_label(KeyCode key, std::string_view alpha_word);

  bool ready() const { return time <= 0; }
  // Starts the cooldown for the catalogue delay of `idd`.
  void setTime();

  void on_start() override;
  void on_frame() override;

 private:
  float catalogue_delay() const;
  void show_overlay(bool on);
  void show_affordable(bool affordable);
  void show_seconds_left();

  Color cost_color_;  // the template's, kept while the cost is shown red
  bool shown_affordable_ = true;
};

}  // namespace rf
