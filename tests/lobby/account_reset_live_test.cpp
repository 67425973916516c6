// A password reset through the account panel, driven by UI scripts as a player would, against the
// real service and its mail delivery to a test SMTP sink on loopback: the code asked for in the
// panel arrives by mail, and typed back with a new password it changes the password.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "accounts_fixture.h"
#include "app/game_setup.h"
#include "app/ui_script.h"
#include "lobby/UI_Login.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_text.h"
#include "smtp_sink.h"

namespace rf::test {
namespace {

std::string base64_decoded(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0, value = 0;
  for (const char c : text) {
    const size_t d = kDigits.find(c);
    if (d == std::string::npos) continue;  // line ends, padding
    value = (value << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xff));
    }
  }
  return out;
}

// The reset code of a mail: the line that holds only the code.
std::string code_in(const SmtpSink::Mail& mail) {
  const size_t body_at = mail.data.find("\r\n\r\n");
  const std::string body = base64_decoded(body_at == std::string::npos ? "" : mail.data.substr(body_at + 4));
  std::smatch m;
  static const std::regex kCode("\\n {4}([ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8})\\n");
  return std::regex_search(body, m, kCode) ? m[1].str() : std::string();
}

EngineConfig reset_config() {
  EngineConfig c;
  c.content_root = RINGFIRE_SOURCE_CONTENT;
  c.seed = 7;
  return c;
}

// Runs a UI script in the lobby frame by frame (bounded) until the panel's request has come back.
void play(Engine& e, const std::string& text, UI_Login::Outcome wanted) {
  app::ScriptParse parsed = app::parse_script(text);
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  app::UiScript script(std::move(parsed.commands), [](const std::string&, std::string&) { return false; });
  std::vector<std::string> errors;
  for (int i = 0; i < 3000 && (!script.finished() || UI_Login::In(e)->outcome() != wanted); ++i) {
    script.run_due(e, errors);
    e.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(UI_Login::In(e)->outcome(), wanted) << UI_Login::In(e)->registerError->text;
}

TEST(AccountReset, TheCodeAskedForInThePanelArrivesByMailAndSetsTheNewPasswordThere) {
  SmtpSink sink;
  ASSERT_TRUE(sink.listening());
  accounts::ServerSettings settings = test_settings(temp_db("reset"));
  settings.mail.smtp_host = "127.0.0.1";
  settings.mail.smtp_port = sink.port();
  settings.mail.from = "game@example.org";
  settings.mail.poll_ms = 20;
  ServerThread server(settings);
  ASSERT_EQ(server.call("POST", "/v1/register",
                        R"({"username":"resetter","password":"old-password","email":"resetter@example.org"})")
                .status,
            201);

  Engine e(reset_config());
  std::string error;
  ASSERT_TRUE(app::set_up_game(
      e, {.offline = true, .accounts_url = "http://127.0.0.1:" + std::to_string(server.port()), .language = "en"},
      error))
      << error;
  ASSERT_TRUE(e.load_scene_now("room_name"));
  e.frame();
  play(e,
       "type Account/PanelLogin/Form/User resetter\n"
       "click Account/PanelLogin/Form/Login/BtnReset\n"
       "click Account/PanelLogin/Form/Reset/BtnSendCode\n",
       UI_Login::Outcome::reset_sent);
  EXPECT_EQ(UI_Login::In(e)->registerError->text, tr(e, "account.reset_sent"));

  ASSERT_TRUE(sink.wait_for_mails(1)) << "no mail reached the sink";
  const SmtpSink::Mail mail = sink.mails().front();
  EXPECT_NE(mail.to.find("resetter@example.org"), std::string::npos) << mail.to;
  const std::string code = code_in(mail);
  ASSERT_EQ(code.size(), 8u) << mail.data;

  play(e, "type Account/PanelLogin/Form/Reset/Code " + code +
              "\ntype Account/PanelLogin/Form/Reset/NewPass new-password-7\n"
              "click Account/PanelLogin/Form/Reset/BtnSetPassword\n",
       UI_Login::Outcome::password_changed);
  EXPECT_EQ(UI_Login::In(e)->registerError->text, "Password changed: you can log in");
  EXPECT_TRUE(server.log_in("resetter", "old-password").empty());
  EXPECT_FALSE(server.log_in("resetter", "new-password-7").empty());

  // The code is good once.
  play(e, "click Account/PanelLogin/Form/Login/BtnReset\ntype Account/PanelLogin/Form/Reset/Code " + code +
              "\ntype Account/PanelLogin/Form/Reset/NewPass newer-password-8\n"
              "click Account/PanelLogin/Form/Reset/BtnSetPassword\n",
       UI_Login::Outcome::reset_failed);
  EXPECT_EQ(UI_Login::In(e)->registerError->text, "Reset failed: wrong or expired code");
  // The panel logs in with the new password it kept in the field.
  play(e, "click Account/PanelLogin/Form/Reset/BtnResetCancel\nclick Account/PanelLogin/Form/Login/BtnLogin\n",
       UI_Login::Outcome::logged_in);
  EXPECT_EQ(UI_Login::In(e)->txt_who->text, "Logged in as resetter");
}

}  // namespace
}  // namespace rf::test
