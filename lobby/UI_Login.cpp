#include "lobby/UI_Login.h"

#include "data/pref_keys.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/account_fields.h"
#include "lobby/account_session.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

std::string field(const Ref<InputField>& f) { return f ? f->text() : std::string(); }

bool playing(backend::AccountService* service) {
  return service && backend::presence_name(service->local_user().presence) == "Playing";
}

}  // namespace

UI_Login* UI_Login::In(const Engine& engine) { return engine.singletons().get<UI_Login>(); }

backend::AccountService* UI_Login::accounts() const { return engine().singletons().get<backend::AccountService>(); }

void UI_Login::on_create() {
  engine().singletons().set(this);
  expose("UserRegister", [this] { UserRegister(); });
  expose("UserLogin", [this] { UserLogin(); });
  expose("UserLogout", [this] { UserLogout(); });
  expose("rePass", [this] { rePass(); });
  expose("OpenReset", [this] { OpenReset(); });
  expose("ConfirmReset", [this] { ConfirmReset(); });
  expose("CloseReset", [this] { CloseReset(); });
  expose("TakeAccount", [this] { TakeAccount(); });
  expose("KeepProfile", [this] { KeepProfile(); });
  expose("reName", [this] { reName(); });
}

// The panel stays: removing its own object here would leave the lobby without a way to log in.
void UI_Login::on_start() { reName(); }

void UI_Login::on_destroy() { engine().singletons().clear(this); }

// The view follows the account wherever it changes: a session resumed, a login that ended.
void UI_Login::on_frame() {
  const AccountSession* session = AccountSession::In(engine());
  backend::AccountService* service = accounts();
  const UiText* table = ui_text(engine());
  const unsigned revision = session ? session->revision() : 0;
  const backend::Presence presence = service ? service->local_user().presence : backend::Presence::Offline;
  const unsigned text_revision = table ? table->revision() : 0;
  if (revision == shown_revision_ && presence == shown_presence_ && text_revision == shown_text_revision_) return;
  reName();
  // The panel tells of a kept session being renewed, unless the player's own request is on show.
  const bool free = resume_note_ || !registerError || registerError->text.empty();
  if (!session || !free) return;
  if (session->resuming())
    say_resume("account.resuming");
  else if (resume_note_ && playing(service))
    say_key("account.login_success");
  else if (resume_note_ && session->resume_waiting())
    say_resume("account.resume_later");
  else if (resume_note_)
    say("");
}

std::string UI_Login::text(const char* key) const { return tr(engine(), key); }

// The service's code said in the player's language; an unknown code is named, so it can be reported.
std::string UI_Login::refusal(const backend::CallResult& result) const {
  const std::string key = "account.error." + result.code;
  const UiText* table = ui_text(engine());
  if (result.code == "slow_down" && result.retry_after_s > 0)
    return tr(engine(), "account.error.slow_down_for", {std::to_string(result.retry_after_s)});
  if (!result.code.empty() && table && table->has(key)) return tr(engine(), key);
  return tr(engine(), "account.error.other", {result.code.empty() ? result.error : result.code});
}

void UI_Login::say_resume(const char* key) {
  say_key(key);
  resume_note_ = true;
}

void UI_Login::say(const std::string& text) {
  resume_note_ = false;
  if (TextLabel* label = registerError.get()) label->text = text;
  if (!engine().singletons().get<AccountPanelNotes>())
    engine().singletons().set(std::make_shared<AccountPanelNotes>());
  engine().singletons().get<AccountPanelNotes>()->last_message = text;
}

void UI_Login::reName() {
  backend::AccountService* service = accounts();
  const AccountSession* session = AccountSession::In(engine());
  const bool logged_in = playing(service);
  const bool confirming = session && session->confirming();
  if (TextLabel* name = txt_name.get()) name->text = logged_in ? "ID:" + service->local_user().user_name : "";
  set_active(btnLogin, !logged_in);
  set_active(form, !logged_in && !confirming);
  set_active(form_login, !reset_open_);
  set_active(form_reset, reset_open_);
  set_active(group_session, logged_in);
  set_active(group_confirm, confirming);
  if (TextLabel* who = txt_who.get())
    who->text = logged_in ? tr(engine(), "account.logged_in_as", {service->local_user().user_name}) : "";
  if (TextLabel* ask = txt_confirm.get(); ask && confirming) {
    const backend::LocalUser& user = service->local_user();
    const auto gold = user.custom_data.find(pref::kGold);
    const int account_gold = gold != user.custom_data.end() ? gold->second : kDefaultGold;
    ask->text = tr(engine(), "account.confirm_other",
                   {user.user_name, std::to_string(account_gold), std::to_string(engine().prefs().get_int(pref::kGold))});
  }
  shown_revision_ = session ? session->revision() : 0;
  shown_presence_ = service ? service->local_user().presence : backend::Presence::Offline;
  const UiText* table = ui_text(engine());
  shown_text_revision_ = table ? table->revision() : 0;
}

void UI_Login::show_views() {
  reName();
  if (Connect_Lobby* lobby = Connect_Lobby::In(engine())) lobby->laodHero();
}

bool UI_Login::fields_filled() {
  if (!field(registerUsername).empty() && !field(registerPassword).empty()) return true;
  say_key("account.empty");
  return false;
}

void UI_Login::UserRegister() {
  if (!fields_filled()) return;
  backend::AccountService* service = accounts();
  if (!service || !service->initialised()) return;
  const std::string user = field(registerUsername);
  const std::string email = field(registerEmail);
  if (!user_name_fits(user)) return say(text("account.register_failed") + text("account.name_too_long"));
  if (!email.empty() && !looks_like_email(email))
    return say(text("account.register_failed") + text("account.error.bad_email"));
  say_key("account.loading");
  outcome_ = Outcome::waiting;
  Ref<UI_Login> self = ref_to(this);
  service->register_user(user, field(registerPassword), email, [self](const backend::CallResult& result) {
    UI_Login* panel = self.get();
    if (!panel) return;
    panel->say("");
    if (!result.ok) {
      panel->outcome_ = Outcome::register_failed;
      panel->say(panel->text("account.register_failed") + panel->refusal(result));
      return;
    }
    panel->outcome_ = Outcome::created;
    panel->say_key("account.created");
    panel->UserLogin();
  });
}

void UI_Login::UserLogin() {
  if (!fields_filled()) return;
  backend::AccountService* service = accounts();
  if (!service || !service->initialised()) return;
  if (!user_name_fits(field(registerUsername))) return say(text("account.login_failed") + text("account.name_too_long"));
  if (outcome_ != Outcome::created) say_key("account.loading");
  outcome_ = Outcome::waiting;
  Ref<UI_Login> self = ref_to(this);
  Engine& eng = engine();
  service->log_in(field(registerUsername), field(registerPassword),
                  [self, &eng, service](const backend::CallResult& result) {
                    UI_Login* panel = self.get();
                    if (!result.ok) {
                      eng.log().info("Login failed: " + result.error);
                      if (!panel) return;
                      panel->outcome_ = Outcome::login_failed;
                      panel->say(panel->text("account.login_failed") + panel->refusal(result));
                      return;
                    }
                    eng.log().info("Login success: ID " + service->local_user().id);
                    // The profile takes the account even when the lobby closed meanwhile.
                    AccountSession* session = AccountSession::In(eng);
                    const bool merged = session && session->account_arrived(eng);
                    if (!panel) return;
                    if (merged || !session) return panel->logged_in();
                    panel->outcome_ = Outcome::confirming;
                    panel->say("");
                    panel->reName();
                  });
}

void UI_Login::logged_in() {
  outcome_ = Outcome::logged_in;
  if (registerPassword) registerPassword->set_text("");
  say_key("account.login_success");
  show_views();
}

void UI_Login::TakeAccount() {
  AccountSession* session = AccountSession::In(engine());
  if (!session || !session->confirming()) return;
  session->confirm(engine());
  logged_in();
}

void UI_Login::KeepProfile() {
  AccountSession* session = AccountSession::In(engine());
  if (!session || !session->confirming()) return;
  session->cancel(engine());
  outcome_ = Outcome::logged_out;
  say_key("account.logged_out");
  show_views();
}

void UI_Login::UserLogout() {
  AccountSession* session = AccountSession::In(engine());
  if (!session || !playing(accounts())) return;
  session->log_out(engine());
  outcome_ = Outcome::logged_out;
  say_key("account.logged_out");
  show_views();
}

void UI_Login::rePass() {
  backend::AccountService* service = accounts();
  if (!service) return;
  const std::string user = field(registerUsername);
  if (user.empty()) return say_key("account.reset_need_name");
  say_key("account.loading");
  outcome_ = Outcome::waiting;
  Ref<UI_Login> self = ref_to(this);
  DebugLog& log = engine().log();
  service->reset_password(user, [self, &log](const backend::CallResult& result) {
    log.info(std::string(result.ok ? "True" : "False") + " -- " + (result.ok ? std::string() : result.error));
    UI_Login* panel = self.get();
    if (!panel) return;
    if (!result.ok) {
      panel->outcome_ = Outcome::reset_failed;
      panel->say(panel->text("account.reset_failed") + panel->refusal(result));
      return;
    }
    panel->outcome_ = Outcome::reset_sent;
    panel->say_key("account.reset_sent");
    panel->reName();
  });
}

void UI_Login::ConfirmReset() {
  backend::AccountService* service = accounts();
  if (!service) return;
  const std::string user = field(registerUsername);
  const std::string code = field(resetCode);
  const std::string password = field(resetPassword);
  if (user.empty() || code.empty() || password.empty()) return say_key("account.reset_need_fields");
  say_key("account.loading");
  outcome_ = Outcome::waiting;
  Ref<UI_Login> self = ref_to(this);
  service->confirm_reset(user, code, password, [self, password](const backend::CallResult& result) {
    UI_Login* panel = self.get();
    if (!panel) return;
    if (!result.ok) {
      panel->outcome_ = Outcome::reset_failed;
      panel->say(panel->text("account.reset_failed") + panel->refusal(result));
      return;
    }
    panel->outcome_ = Outcome::password_changed;
    panel->reset_open_ = false;
    // Ready to log in with the new password at once.
    if (panel->registerPassword) panel->registerPassword->set_text(password);
    if (panel->resetCode) panel->resetCode->set_text("");
    if (panel->resetPassword) panel->resetPassword->set_text("");
    panel->say_key("account.password_changed");
    panel->reName();
  });
}

// The reset form opens without asking for a code: a player may come back with one already sent.
void UI_Login::OpenReset() {
  reset_open_ = true;
  say_key("account.reset_hint");
  reName();
}

void UI_Login::CloseReset() {
  reset_open_ = false;
  say("");
  reName();
}

}  // namespace rf
