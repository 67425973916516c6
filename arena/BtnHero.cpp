/*
 * Gives a roster button its shortcut key and runs its cooldown. The sibling index picks the key
 * once at start, setTime charges the timer, and on_frame drains it, shrinks the overlay and hands
 * a key press to the HUD.
 */
#include "arena/BtnHero.h"

#include <algorithm>

#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"

namespace rf {

KeyCode BtnHero::key_for_position(const std::vector<KeyCode>& keys, size_t position) {
  if (position >= keys.size() || position >= static_cast<size_t>(kMaxKeyedButtons)) return KeyCode::None;
  return keys[position];
}

std::string BtnHero::key_label(KeyCode key) {
  if (key == KeyCode::None) return {};
  std::string name(key_name(key));
  static constexpr std::string_view kAlpha = "Alpha";
  // The search resumes at the replaced spot; the replacement holds no "Alpha", so the loop ends.
  // "Alpha1" comes out as "阿尔法1".
  for (size_t at = name.find(kAlpha); at != std::string::npos; at = name.find(kAlpha, at))
    name.replace(at, kAlpha.size(), "阿尔法");
  return name;
}

float BtnHero::catalogue_delay() const {
  const Scr_GameData* data = Scr_GameData::In(engine());
  // A missing settings asset or an index outside the catalogue means no cooldown at all.
  if (!data || idd < 0 || static_cast<size_t>(idd) >= data->hero_data.size()) return 0;
  return data->hero_data[static_cast<size_t>(idd)].delay;
}

void BtnHero::show_overlay(bool on) {
  if (Image* overlay = img_delay.get()) overlay->set_enabled(on);
}

void BtnHero::on_start() {
  const Scr_GameData* data = Scr_GameData::In(engine());
  const Transform* panel = transform().parent();
  if (data && panel) Key = key_for_position(data->KeyHero, static_cast<size_t>(transform().sibling_index()));
  // A build in the frame the button was made has already started its cooldown: keep it.
  if (time > 0) return;
  Delaytime = catalogue_delay();
  show_overlay(false);
}

void BtnHero::setTime() {
  time = Delaytime = catalogue_delay();
  show_overlay(true);
  if (Image* overlay = img_delay.get()) overlay->fill_amount = 1;
}

void BtnHero::on_frame() {
  if (time > 0) {
    time -= engine().clock().delta();
    // With a 4 s delay and 1 s left the fill is 0.25; the clamp matters on the last step, which
    // can take time below zero.
    if (Image* overlay = img_delay.get()) overlay->fill_amount = Delaytime > 0 ? std::max(time, 0.0f) / Delaytime : 0;
  } else {
    show_overlay(false);
  }
  if (Key != KeyCode::None && engine().input().key_down(Key))
    if (UI_Hero* hud = UI_Hero::In(engine())) hud->CreHero(idd);
}

}  // namespace rf
