#include "arena/BtnHero.h"

#include <algorithm>
#include <cmath>

#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"

namespace rf {

KeyCode BtnHero::key_for_position(const std::vector<KeyCode>& keys, size_t position) {
  if (position >= keys.size() || position >= static_cast<size_t>(kMaxKeyedButtons)) return KeyCode::None;
  return keys[position];
}

std::string BtnHero::key_label(KeyCode key, std::string_view alpha_word) {
  if (key == KeyCode::None) return {};
  std::string name(key_name(key));
  static constexpr std::string_view kAlpha = "Alpha";
  for (size_t at = name.find(kAlpha); at != std::string::npos; at = name.find(kAlpha, at + alpha_word.size()))
    name.replace(at, kAlpha.size(), alpha_word);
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

void BtnHero::show_affordable(bool affordable) {
  if (affordable == shown_affordable_) return;
  shown_affordable_ = affordable;
  if (Image* picture = img_hero.get()) picture->color = affordable ? Color{} : kUnaffordablePicture;
  if (TextLabel* cost = txt_box.get()) cost->color = affordable ? cost_color_ : kUnaffordableCost;
}

void BtnHero::show_seconds_left() {
  TextLabel* t = txt_delay.get();
  if (!t) return;
  t->set_enabled(time > 0);
  t->text = time > 0 ? std::to_string(static_cast<int>(std::ceil(time))) : std::string();
}

void BtnHero::on_start() {
  if (const TextLabel* cost = txt_box.get()) cost_color_ = cost->color;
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
  show_seconds_left();
}

void BtnHero::on_frame() {
  if (time > 0) {
    time -= engine().clock().delta();
    if (Image* overlay = img_delay.get()) overlay->fill_amount = Delaytime > 0 ? std::max(time, 0.0f) / Delaytime : 0;
  } else {
    show_overlay(false);
  }
  show_seconds_left();
  UI_Hero* hud = UI_Hero::In(engine());
  show_affordable(hud && hud->affordable(idd));
  if (Key != KeyCode::None && engine().input().key_down(Key))
    if (hud) hud->CreHero(idd);
}

}  // namespace rf
