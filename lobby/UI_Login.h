#pragma once
// The lobby's account panel: registers (with an optional e-mail address) and logs in an account,
// says who is logged in and offers to log out, asks for a password reset and takes the code and a
// new password, and asks before another account's values replace this profile's. Every message is
// in the interface's language; the service's refusals are said through their codes. The merge with
// the profile and the uploads are the session keeper's (lobby/account_session.h). Passwords are
// only handed to the accounts client: never logged, reported or shown (their fields are masked).
#include <string>

#include "platform/backend/account_service.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

// The panel's last message, kept for the run's report after the lobby is gone.
struct AccountPanelNotes {
  std::string last_message;
};

class UI_Login : public Behaviour {
 public:
  static constexpr int kDefaultGold = 700;  // what an account without gold is counted as holding

  // What the panel's last request came to, for those that drive it (the autopilot).
  enum class Outcome { none, waiting, register_failed, created, login_failed, logged_in, confirming, reset_sent,
                       reset_failed, password_changed, logged_out };

  static UI_Login* In(const Engine& engine);

  ObjectRef panel_login;
  Ref<InputField> registerUsername;
  Ref<InputField> registerPassword;
  Ref<InputField> registerEmail;
  Ref<TextLabel> registerError;
  ObjectRef btnLogin;
  Ref<TextLabel> txt_name;
  ObjectRef form;          // the fields and buttons shown while logged out
  ObjectRef form_login;    // password, e-mail, Register, Log in, Reset password
  ObjectRef form_reset;    // Send a code, the code, the new password and Set new password
  Ref<InputField> resetCode;
  Ref<InputField> resetPassword;
  ObjectRef group_session;  // who is logged in, and Log out
  Ref<TextLabel> txt_who;
  ObjectRef group_confirm;  // another account's values: take them or log out again
  Ref<TextLabel> txt_confirm;

  void UserRegister();
  void UserLogin();
  void UserLogout();
  void OpenReset();
  void rePass();
  void ConfirmReset();
  void CloseReset();
  void TakeAccount();
  void KeepProfile();
  void reName();

  Outcome outcome() const { return outcome_; }

  void on_create() override;
  void on_start() override;
  void on_frame() override;
  void on_destroy() override;

 private:
  backend::AccountService* accounts() const;
  bool fields_filled();
  void say(const std::string& text);
  void say_key(const char* key) { say(text(key)); }
  void say_resume(const char* key);
  std::string text(const char* key) const;
  std::string refusal(const backend::CallResult& result) const;
  void logged_in();
  void show_views();

  Outcome outcome_ = Outcome::none;
  bool reset_open_ = false;
  unsigned shown_revision_ = ~0u;
  unsigned shown_text_revision_ = ~0u;
  backend::Presence shown_presence_ = backend::Presence::Offline;
  bool resume_note_ = false;  // the message on show is about the kept session
};

}  // namespace rf
