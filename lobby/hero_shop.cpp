#include "lobby/hero_shop.h"

#include <cctype>

#include "arena/BtnHero.h"
#include "arena/hero_picture.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "data/profile_write.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/account_upload.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

// The entry's parts, by place: the picture, the price, the owned badge.
constexpr size_t kPicture = 0, kPrice = 1, kBadge = 2;

const herogame_data* entry_of(Engine& engine, int idd) {
  const Scr_GameData* data = Scr_GameData::In(engine);
  if (!data || idd < 0 || static_cast<size_t>(idd) >= data->hero_data.size()) return nullptr;
  return &data->hero_data[static_cast<size_t>(idd)];
}

SceneObject* part(SceneObject& entry, size_t index) {
  const auto& parts = entry.transform().children();
  return index < parts.size() ? &parts[index]->object() : nullptr;
}

template <class T>
T* part_of(SceneObject& entry, size_t index) {
  SceneObject* p = part(entry, index);
  return p ? p->get<T>() : nullptr;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

HeroShop::Offer HeroShop::offer(Engine& engine, int idd) {
  const herogame_data* entry = entry_of(engine, idd);
  if (!entry) return Offer::none;
  PreferenceStore& prefs = engine.prefs();
  if (prefs.get_int(pref::hero(idd)) != 0) return Offer::owned;
  return prefs.get_int(pref::kGold) >= entry->gold ? Offer::affordable : Offer::too_dear;
}

std::string HeroShop::hero_name(Engine& engine, int idd) {
  const herogame_data* entry = entry_of(engine, idd);
  if (!entry) return {};
  const std::string key = "shop.hero." + lower(entry->objHero.name);
  const UiText* table = ui_text(engine);
  return table && table->has(key) ? table->get(key) : entry->objHero.name;
}

bool HeroShop::pay(Engine& engine, int idd) {
  const herogame_data* entry = entry_of(engine, idd);
  if (!entry || offer(engine, idd) != Offer::affordable) return false;
  PreferenceStore& prefs = engine.prefs();
  const std::string key = pref::hero(idd);
  const int gold = prefs.get_int(pref::kGold) - entry->gold;
  // Both or neither: a hero kept without its price paid, or gold paid for no hero, is never stored.
  if (!save_together(engine, {{pref::kGold, gold}, {key, 1}}, "the purchase of " + entry->objHero.name)) return false;
  // Sent whether or not anyone is logged in: the client decides what an update means then.
  if (auto* accounts = engine.singletons().get<backend::AccountService>(); accounts && accounts->initialised()) {
    backend::CustomData& custom = accounts->local_user().custom_data;
    custom[key] = 1;
    custom[pref::kGold] = gold;
    send_account_update(engine, *accounts);
  }
  return true;
}

HeroShop& HeroShop::of(SceneObject& container) {
  if (HeroShop* shop = container.get<HeroShop>()) return *shop;
  return *container.add<HeroShop>();
}

void HeroShop::on_create() {
  expose("ConfirmPurchase", [this] { confirm(); });
  expose("CancelPurchase", [this] { cancel(); });
  close_dialog();
  if (TextLabel* note = txt_note.get()) note->text.clear();
  if (const UiText* table = ui_text(engine())) shown_revision_ = table->revision();
}

void HeroShop::on_frame() {
  const UiText* table = ui_text(engine());
  if (!table || table->revision() == shown_revision_) return;
  shown_revision_ = table->revision();
  show_texts();
}

void HeroShop::rebuild() {
  for (Transform* child : transform().children()) engine().destroy(&child->object());
  if (const Scr_GameData* data = Scr_GameData::In(engine()))
    for (size_t i = 0; i < data->hero_data.size(); ++i) add_entry(static_cast<int>(i));
}

void HeroShop::add_entry(int idd) {
  if (!entry_of(engine(), idd)) return;
  // At the origin, then placed by the container's layout.
  SceneObject* item = engine().spawn(Connect_Lobby::kShopTemplate, {}, Quat::identity(), &transform());
  if (!item) return;
  style_entry(*item, idd);
  // Owned entries get the handler too: a click on them says so.
  if (Button* button = item->get<Button>()) {
    Ref<HeroShop> self = ref_to(this);
    button->add_listener([self, idd] {
      if (HeroShop* shop = self.get()) shop->choose(idd);
    });
  }
}

void HeroShop::style_entry(SceneObject& item, int idd) {
  const herogame_data& entry = *entry_of(engine(), idd);
  const Offer state = offer(engine(), idd);
  if (Image* picture = part_of<Image>(item, kPicture)) {
    picture->sprite = catalogue_picture(engine(), entry);
    if (state == Offer::too_dear) picture->color = BtnHero::kUnaffordablePicture;
  }
  if (TextLabel* price = part_of<TextLabel>(item, kPrice)) {
    price->text = state == Offer::owned ? "" : std::to_string(entry.gold) + "G";
    if (state == Offer::too_dear) price->color = BtnHero::kUnaffordableCost;
  }
  if (SceneObject* badge = part(item, kBadge)) badge->set_active(state == Offer::owned);
  if (state == Offer::owned)
    if (Sprite* card = item.get<Sprite>()) card->color = kOwnedCard;
}

void HeroShop::choose(int idd) {
  switch (offer(engine(), idd)) {
    case Offer::none:
      return;
    case Offer::owned:
      close_dialog();
      say({Note::owned, idd});
      return;
    case Offer::too_dear:
      close_dialog();
      say({Note::need_gold, idd, missing_gold(idd)});
      return;
    case Offer::affordable:
      break;
  }
  asking_ = idd;
  SceneObject* dialog = panel_confirm.get();
  if (!dialog) {
    confirm();  // a scene without the dialog buys on the click
    return;
  }
  say({});
  if (Image* picture = img_confirm.get()) picture->sprite = catalogue_picture(engine(), *entry_of(engine(), idd));
  dialog->set_active(true);
}

void HeroShop::confirm() {
  const int idd = asking_;
  close_dialog();
  if (idd < 0) return;
  // The lobby applies the purchase rule and refreshes the gold label and the shop; gold may have
  // changed while the dialog was open, so the rule decides again.
  if (Connect_Lobby* lobby = Connect_Lobby::In(engine())) {
    lobby->BuyHero(idd);
  } else if (pay(engine(), idd)) {
    rebuild();
  }
  if (offer(engine(), idd) == Offer::owned) {
    say({Note::bought, idd});
  } else if (offer(engine(), idd) == Offer::too_dear) {
    say({Note::need_gold, idd, missing_gold(idd)});
  } else if (offer(engine(), idd) == Offer::affordable) {
    say({Note::not_saved, idd});  // still for sale: the profile could not store the purchase
  }
}

int HeroShop::missing_gold(int idd) const {
  const herogame_data* entry = entry_of(engine(), idd);
  return entry ? entry->gold - engine().prefs().get_int(pref::kGold) : 0;
}

void HeroShop::cancel() {
  close_dialog();
  say({});
}

void HeroShop::close_dialog() {
  asking_ = -1;
  if (SceneObject* panel = panel_confirm.get()) panel->set_active(false);
}

void HeroShop::say(Note note) {
  note_ = note;
  show_texts();
}

std::string HeroShop::note_text() const {
  const std::string name = hero_name(engine(), note_.idd);
  switch (note_.kind) {
    case Note::need_gold:
      return tr(engine(), "shop.need_gold", {std::to_string(note_.amount), name});
    case Note::owned:
      return tr(engine(), "shop.owned_already", {name});
    case Note::bought:
      return tr(engine(), "shop.bought", {name});
    case Note::not_saved:
      return tr(engine(), "shop.not_saved", {name});
    case Note::none:
      break;
  }
  return {};
}

void HeroShop::show_texts() {
  if (TextLabel* note = txt_note.get()) note->text = note_text();
  const herogame_data* entry = entry_of(engine(), asking_);
  if (TextLabel* question = txt_confirm.get(); question && entry)
    question->text = tr(engine(), "shop.confirm", {hero_name(engine(), asking_), std::to_string(entry->gold)});
}

}  // namespace rf
