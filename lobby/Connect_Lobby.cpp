#include "lobby/Connect_Lobby.h"

#include "arena/hero_picture.h"
#include "arena/test_mode.h"
#include "data/AdPrompts.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "data/profile_write.h"
#include "lobby/Scr_RM_Start.h"
#include "lobby/account_upload.h"
#include "lobby/hero_shop.h"
#include "platform/device/online_play.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

// Indexed directly by the region list's value, so the order here has to match the order of the
// list's entries.
constexpr Connect_Lobby::Region kRegions[] = {
    {"eu", "Re EU"}, {"us", "Re US"}, {"asie", "Re ASIE"}, {"jp", "Re Jp"}, {"russia", "Re russia"}, {"canada", "Re canada"},
};

}  // namespace

Connect_Lobby* Connect_Lobby::In(const Engine& engine) { return engine.singletons().get<Connect_Lobby>(); }

Connect_Lobby::Region Connect_Lobby::region_of(int index) {
  constexpr int last = static_cast<int>(std::size(kRegions)) - 1;
  // The fallback is whichever entry stands last, so appending a region also changes what an
  // out-of-range index yields. With six entries last is 5, and both -1 and 9 end there.
  if (index < 0 || index > last) return kRegions[last];
  return kRegions[index];
}

int Connect_Lobby::region_index(const std::string& code) {
  const int count = static_cast<int>(std::size(kRegions));
  for (int i = 0; i < count; ++i)
    if (code == kRegions[i].code) return i;
  return count - 1;
}

std::string Connect_Lobby::random_suffix() { return std::to_string(engine().random().range(100, 1000)); }

void Connect_Lobby::on_create() {
  engine().singletons().set(this);
  expose("Btn_Play", [this] { Btn_Play(); });
  expose("btnBack", [this] { btnBack(); });
  expose("reLobby", [this] { reLobby(); });
  expose("Test_GameALl", [this] { Test_GameALl(); });
  expose("laodHero", [this] { laodHero(); });
  expose("save", [this] { save(); });
  save_or_log(engine(), {{pref::kTest, 0}}, "the end of test mode");
  room::RoomClient* rc = room();
  if (rc && rc->offline_mode()) {
    set_active(panel_connecting, false);
    set_active(obj_server0, false);
    set_active(obj_server1, false);
  } else {
    set_active(panel_connecting, true);
  }
  if (rc && rc->connected()) set_active(panel_connecting, false);
  show_offline_note(rc && rc->offline_mode());
  set_active(obj_test, test_action_allowed());
  if (rc) {
    rc->set_auto_scene_sync(true);
    rc->set_keep_alive_background(kKeepAliveSeconds);
  }
  prepare_profile();
  if (Dropdown* list = dropboxSV.get()) {
    // The list's choice starts at the stored region, so the next pick is a change from it.
    list->set_value_silently(region_index(str_server));
    list->caption = str_server;
    Ref<Connect_Lobby> self = ref_to(this);
    list->listeners.push_back([self](Dropdown& d) {
      if (Connect_Lobby* lobby = self.get()) lobby->setServer(d);
    });
  }
  if (InputField* field = inputName.get()) {
    Ref<Connect_Lobby> self = ref_to(this);
    field->listeners.push_back([self](const std::string&) {
      if (Connect_Lobby* lobby = self.get()) lobby->store_name();
    });
  }
  show_gold();
  laodHero();
  save();
}

void Connect_Lobby::show_offline_note(bool offline) {
  set_active(obj_offline, offline);
  if (!offline) return;
  // A run held offline comes back to an offline lobby through the start screen too.
  const bool held = engine().singletons().get<OfflineRun>() != nullptr;
  TextLabel* t = txt_offline_way.get();
  if (!t) return;
  if (const auto* no_online = engine().singletons().get<device::OnlinePlayUnavailable>())
    t->text = tr(engine(), no_online->lobby_key);
  else
    t->text = tr(engine(), held ? "flow.lobby.offline_held" : "flow.lobby.offline_way");
}

// An empty field keeps the stored name; Play makes one up for it.
void Connect_Lobby::store_name() {
  const InputField* field = inputName.get();
  if (field && !field->text().empty()) save_or_log(engine(), {{pref::kName, field->text()}}, "the name");
}

// Region, name and the first-run gold and heroes; later lobby starts change none of them.
void Connect_Lobby::prepare_profile() {
  PreferenceStore& prefs = engine().prefs();
  if (!prefs.has_key(pref::kServer)) save_or_log(engine(), {{pref::kServer, "eu"}}, "the region");
  str_server = prefs.get_string(pref::kServer);
  if (!prefs.has_key(pref::kName)) save_or_log(engine(), {{pref::kName, "gust" + random_suffix()}}, "the name");
  if (InputField* field = inputName.get()) field->set_text(prefs.get_string(pref::kName));
  if (prefs.get_int(pref::kVer) == 0) {
    // One step: a profile marked as set up always has its starting gold and heroes.
    std::vector<PrefEntry> first_run{{pref::kGold, kFirstRunGold}};
    for (int i = 0; i < kStartingHeroes; ++i) first_run.push_back({pref::hero(i), 1});
    first_run.push_back({pref::kVer, 1});
    save_or_log(engine(), first_run, "the starting gold and heroes");
  }
}

void Connect_Lobby::on_destroy() { engine().singletons().clear(this); }

void Connect_Lobby::on_frame() {
  room::RoomClient* rc = room();
  if (!rc) return;
  if (!ConnectInUpdate && !rc->connected()) {
    engine().log().info("服务器设为亚洲");
    ConnectInUpdate = true;
    str_server = kShownRegion;
    const Scr_GameData* data = Scr_GameData::In(engine());
    // A refusal is reported as ConnectionFailed, which the connection wait answers.
    (void)rc->connect(kConnectRegion, data ? data->verRelay : std::string());
  } else if (!ConnectInUpdate) {
    if (SceneObject* panel = panel_connecting.get(); panel && panel->active() && rc->in_lobby())
      panel->set_active(false);
  }
  const std::string state(rc->state_name());
  if (TextLabel* t = txt_status.get()) t->text = state;
  if (TextLabel* t = text_connecting.get()) t->text = state;
}

void Connect_Lobby::on_joined_lobby() { set_active(panel_connecting, false); }

void Connect_Lobby::on_disconnected(room::DisconnectCause) {
  engine().log().info("OnDisconnectedFromRelay");
  if (leaving_) go_on_after_leave();
}

void Connect_Lobby::go_on_after_leave() {
  engine().load_scene(engine().internet_reachable() && dis_recon ? "room_name" : "room_start");
}

void Connect_Lobby::leave() {
  store_name();
  leaving_ = true;
  room::RoomClient* rc = room();
  const room::ConnectionState state = rc ? rc->state() : room::ConnectionState::Disconnected;
  if (state == room::ConnectionState::Disconnected || state == room::ConnectionState::Uninitialized)
    go_on_after_leave();
  else
    rc->disconnect();
}

void Connect_Lobby::show_gold() {
  if (TextLabel* t = txt_gold.get()) t->text = std::to_string(engine().prefs().get_int(pref::kGold)) + "G";
}

void Connect_Lobby::laodHero() {
  if (SceneObject* shop = contac_buyHero.get()) HeroShop::of(*shop).rebuild();
  show_gold();
}

void Connect_Lobby::GeTHero(int idd) {
  if (SceneObject* shop = contac_buyHero.get()) HeroShop::of(*shop).add_entry(idd);
}

// The shop asks first; this is the purchase once confirmed.
void Connect_Lobby::BuyHero(int idd) {
  const HeroShop::Offer offer = HeroShop::offer(engine(), idd);
  if (offer == HeroShop::Offer::none || offer == HeroShop::Offer::owned) return;  // nothing is refreshed
  // Refreshed whatever the answer: the labels and the shop read the profile, bought or not.
  (void)HeroShop::pay(engine(), idd);
  show_gold();
  laodHero();
}

void Connect_Lobby::save() {
  auto* accounts = engine().singletons().get<backend::AccountService>();
  if (!accounts || !accounts->initialised() || !account_playing(*accounts)) return;
  PreferenceStore& prefs = engine().prefs();
  backend::CustomData& custom = accounts->local_user().custom_data;
  custom[pref::kGold] = prefs.get_int(pref::kGold);
  // Starts after the heroes granted on the first run, since a profile has those without buying
  // them. Keys are added and never removed, so a hero known to the account but not to this device
  // stays in its data.
  if (const Scr_GameData* data = Scr_GameData::In(engine()))
    for (size_t i = kStartingHeroes; i < data->hero_data.size(); ++i) {
      const std::string key = pref::hero(static_cast<int>(i));
      if (prefs.get_int(key) == 1) custom[key] = 1;
    }
  send_account_update(engine(), *accounts);
}

void Connect_Lobby::setServer(const Dropdown& list) {
  const Region region = region_of(list.value());
  save_or_log(engine(), {{pref::kServer, region.code}}, "the region");
  engine().log().info(region.logged);
  engine().log().info("setServer");
  str_server = engine().prefs().get_string(pref::kServer);
  dis_recon = true;
  leave();
  after("reLobby", kReLobbyDelay, [this] { reLobby(); });
}

void Connect_Lobby::btnBack() { leave(); }

void Connect_Lobby::reLobby() {
  if (room::RoomClient* rc = room()) rc->disconnect();
}

void Connect_Lobby::Btn_Play() {
  AdPrompts& ads = ad_prompts(engine());
  ads.Input(ads.lobby_loading_panel());
  InputField* field = inputName.get();
  if (field && field->text().empty()) field->set_text("敌人" + random_suffix());
  PreferenceStore& prefs = engine().prefs();
  if (field) save_or_log(engine(), {{pref::kName, field->text()}}, "the name");
  room::RoomClient* rc = room();
  if (!rc) return;
  rc->set_nickname(prefs.get_string(pref::kName));
  rc->load_level("room_game");
}

bool Connect_Lobby::test_action_allowed() const {
  const room::RoomClient* rc = room();
  return dev_run(engine()) && rc && rc->offline_mode();
}

void Connect_Lobby::Test_GameALl() {
  if (!test_action_allowed()) {
    engine().log().info("test mode needs an offline lobby of a --dev run");
    return;
  }
  save_or_log(engine(), {{pref::kTest, 1}}, "test mode");
}

}  // namespace rf
