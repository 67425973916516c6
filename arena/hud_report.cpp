#include "arena/hud_report.h"

#include "arena/BtnHero.h"
#include "arena/UI_Hero.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

// A missing label becomes null, which keeps it distinct from a label whose text is empty.
template <class Label>
nlohmann::json text_of(const Label& label) {
  if (const TextLabel* t = label.get()) return t->text;
  return nullptr;
}

// The key a button names, written as the game's own (Chinese) label whatever the interface's
// language, so a report reads the same in every language.
nlohmann::json key_of(Engine& engine, const BtnHero& button) {
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!button.txt_hero || !data) return nullptr;
  const UiText* table = ui_text(engine);
  constexpr std::string_view kAlphaKey = "arena.hud.key_alpha";
  const std::string alpha = table ? table->get(kAlphaKey, Language::zh) : std::string(kAlphaKey);
  const size_t position = static_cast<size_t>(button.transform().sibling_index());
  return BtnHero::key_label(BtnHero::key_for_position(data->KeyHero, position), alpha);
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
    keys.push_back(key_of(engine, *b));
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
