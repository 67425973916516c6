#include "arena/hud_report.h"

#include "arena/BtnHero.h"
#include "arena/UI_Hero.h"

namespace rf {
namespace {

template <class Label>
nlohmann::json text_of(const Label& label) {
  if (const TextLabel* t = label.get()) return t->text;
  return nullptr;
}

}  // namespace

void add_hud_report(Engine& engine, nlohmann::json& report) {
  const UI_Hero* hud = UI_Hero::In(engine);
  if (!hud) {
    report["hud"] = nullptr;
    return;
  }
  nlohmann::json roster = nlohmann::json::array(), keys = nlohmann::json::array();
  for (const BtnHero* b : hud->buttons()) {
    roster.push_back(b->idd);
    keys.push_back(b->txt_hero ? nlohmann::json(b->txt_hero->text) : nlohmann::json(nullptr));
  }
  const Slider* hp = hud->slider_Hp.get();
  report["hud"] = {{"score", text_of(hud->txt_score)},
                   {"box", text_of(hud->txt_box)},
                   {"heroes", text_of(hud->txt_max)},
                   {"hp", hp ? nlohmann::json(hp->value()) : nlohmann::json(nullptr)},
                   {"hp_text", text_of(hud->txt_hp)},
                   {"roster", std::move(roster)},
                   {"keys", std::move(keys)}};
}

}  // namespace rf
