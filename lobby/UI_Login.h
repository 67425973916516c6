#pragma once
// The lobby's account panel: registers and logs in an account with the two fields, shows the
// logged-in name, asks for a password reset, and after a login copies the account's gold and bought
// heroes into the local profile. The password is only handed to the accounts client: it is never
// logged, reported or shown (its field is masked in the scene).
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
  static constexpr int kDefaultGold = 700;  // an account without gold gets this, unless the player has more
  static constexpr int kFirstBoughtHero = 6;
  static constexpr const char* kEmpty = "Enter your credentials";
  static constexpr const char* kLoading = "Loading...";
  static constexpr const char* kRegisterFailed = "Registration failed: ";
  static constexpr const char* kCreated = "Account created!";
  static constexpr const char* kLoginFailed = "Login failed: ";
  static constexpr const char* kLoginSuccess = "Login success";

  static UI_Login* In(const Engine& engine);
  // Copies the account's gold and bought heroes into the local profile (the gold rule: the
  // account's gold wins; an account without gold takes the local gold above 700, else both get 700).
  static void merge_account(Engine& engine, backend::LocalUser& user);

  ObjectRef panel_login;
  Ref<InputField> registerUsername;
  Ref<InputField> registerPassword;
  Ref<TextLabel> registerError;
  ObjectRef btnLogin;
  Ref<TextLabel> txt_name;

  void UserRegister();
  void UserLogin();
  void rePass();
  void reName();

  void on_create() override;
  void on_start() override;
  void on_destroy() override;

 private:
  backend::AccountService* accounts() const;
  bool fields_filled();
  void say(const std::string& text);
  void logged_in(backend::AccountService& service);
};

}  // namespace rf
