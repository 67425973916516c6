#include "lobby/UI_Login.h"

#include "data/Scr_GameData.h"
#include "data/gold.h"
#include "data/pref_keys.h"
#include "lobby/Connect_Lobby.h"

namespace rf {

UI_Login* UI_Login::In(const Engine& engine) { return engine.singletons().get<UI_Login>(); }

backend::AccountService* UI_Login::accounts() const { return engine().singletons().get<backend::AccountService>(); }

void UI_Login::on_create() {
  engine().singletons().set(this);
  expose("UserRegister", [this] { UserRegister(); });
  expose("UserLogin", [this] { UserLogin(); });
  expose("rePass", [this] { rePass(); });
  expose("reName", [this] { reName(); });
}

// The panel stays: removing its own object here would leave the lobby without a way to log in.
void UI_Login::on_start() { reName(); }

void UI_Login::on_destroy() { engine().singletons().clear(this); }

void UI_Login::say(const std::string& text) {
  if (TextLabel* label = registerError.get()) label->text = text;
  if (!engine().singletons().get<AccountPanelNotes>())
    engine().singletons().set(std::make_shared<AccountPanelNotes>());
  engine().singletons().get<AccountPanelNotes>()->last_message = text;
}

void UI_Login::reName() {
  backend::AccountService* service = accounts();
  const bool playing = service && backend::presence_name(service->local_user().presence) == "Playing";
  if (TextLabel* name = txt_name.get()) name->text = playing ? "ID:" + service->local_user().user_name : "";
  if (SceneObject* button = btnLogin.get()) button->set_active(!playing);
}

bool UI_Login::fields_filled() {
  const InputField* user = registerUsername.get();
  const InputField* pass = registerPassword.get();
  if (user && pass && !user->text().empty() && !pass->text().empty()) return true;
  say(kEmpty);
  return false;
}

void UI_Login::UserRegister() {
  if (!fields_filled()) return;
  backend::AccountService* service = accounts();
  if (!service || !service->initialised()) return;
  const std::string& user = registerUsername->text();
  say(kLoading);
  Ref<UI_Login> self = ref_to(this);
  // The user name doubles as the e-mail address.
  service->register_user(user, registerPassword->text(), user, [self](bool ok, const std::string& error) {
    UI_Login* panel = self.get();
    if (!panel) return;
    panel->say("");
    if (!ok) {
      panel->say(kRegisterFailed + error);
      return;
    }
    panel->say(kCreated);
    panel->UserLogin();
  });
}

void UI_Login::UserLogin() {
  if (!fields_filled()) return;
  backend::AccountService* service = accounts();
  if (!service || !service->initialised()) return;
  Ref<UI_Login> self = ref_to(this);
  Engine& eng = engine();
  service->log_in(registerUsername->text(), registerPassword->text(),
                  [self, &eng, service](bool ok, const std::string& error) {
                    if (!ok) {
                      eng.log().info(kLoginFailed + error);
                      if (UI_Login* panel = self.get()) panel->say(kLoginFailed + error);
                      return;
                    }
                    eng.log().info("Login success: ID " + service->local_user().id);
                    // The profile takes the account even when the lobby closed meanwhile.
                    if (UI_Login* panel = self.get())
                      panel->logged_in(*service);
                    else
                      merge_account(eng, service->local_user());
                  });
}

void UI_Login::logged_in(backend::AccountService& service) {
  say(kLoginSuccess);
  merge_account(engine(), service.local_user());
  if (Connect_Lobby* lobby = Connect_Lobby::In(engine())) lobby->laodHero();
  reName();
  if (SceneObject* panel = panel_login.get()) panel->set_active(false);
}

void UI_Login::merge_account(Engine& engine, backend::LocalUser& user) {
  PreferenceStore& prefs = engine.prefs();
  backend::CustomData& custom = user.custom_data;
  if (const auto gold = custom.find(pref::kGold); gold != custom.end()) {
    prefs.set_int(pref::kGold, gold::clamp(gold->second));
  } else if (prefs.get_int(pref::kGold) > kDefaultGold) {
    custom[pref::kGold] = prefs.get_int(pref::kGold);
  } else {
    custom[pref::kGold] = kDefaultGold;
    prefs.set_int(pref::kGold, kDefaultGold);
  }
  // Heroes only ever join the profile: one bought on this device stays even if the account lacks it.
  if (const Scr_GameData* data = Scr_GameData::In(engine))
    for (size_t i = kFirstBoughtHero; i < data->hero_data.size(); ++i) {
      const std::string key = pref::hero(static_cast<int>(i));
      if (custom.contains(key)) prefs.set_int(key, 1);
    }
}

void UI_Login::rePass() {
  backend::AccountService* service = accounts();
  if (!service) return;
  const InputField* user = registerUsername.get();
  DebugLog& log = engine().log();
  service->reset_password(user ? user->text() : std::string(), [&log](bool ok, const std::string& error) {
    log.info(std::string(ok ? "True" : "False") + " -- " + error);
  });
}

}  // namespace rf
