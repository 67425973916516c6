// Password reset by a code sent by mail, end to end: the HTTP API, the outbox, the mailer and a
// test SMTP sink on loopback. The code arrives at the account's address and sets the new password
// once; wrong codes wear it out; accounts without an address and unknown names get the same answer
// and no mail; with the server down the message waits and goes once it is back.
#include <sodium.h>

#include <memory>
#include <mutex>
#include <regex>

#include "tests/support/wait_until.h"
#include "accounts_fixture.h"
#include "store_peek.h"
#include "smtp_sink.h"

namespace rf::test {
namespace {

using nlohmann::json;

struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
};

accounts::ServerSettings mail_settings(const std::string& db, uint16_t smtp_port, std::shared_ptr<LogLines> log) {
  auto s = test_settings(db);
  if (smtp_port) {
    s.mail.smtp_host = "127.0.0.1";
    s.mail.smtp_port = smtp_port;
  }
  s.mail.from = "noreply@ringfire.test";
  s.mail.poll_ms = 20;
  s.mail.first_retry_ms = 50;
  s.mail.max_retry_ms = 200;
  s.mail.smtp_timeout_ms = 2000;
  s.log = [log](const std::string& line) {
    std::lock_guard<std::mutex> lock(log->mutex);
    log->lines.push_back(line);
  };
  return s;
}

// The text of a mail: its base64 body decoded.
std::string text_of(const SmtpSink::Mail& mail) {
  const size_t at = mail.data.find("\r\n\r\n");
  if (at == std::string::npos) return "";
  const std::string b64 = mail.data.substr(at + 4);
  std::string out(b64.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), "\r\n", &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return "";
  out.resize(len);
  return out;
}

std::string code_in(const std::string& text) {
  std::smatch m;
  static const std::regex kCode("\\b([ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8})\\b");
  return std::regex_search(text, m, kCode) ? m[1].str() : "";
}

int64_t outbox_rows(const std::string& db) { return peek_int(db, "SELECT count(*) FROM outbox"); }

HttpResult request_reset(const ServerThread& s, const std::string& name) {
  return s.call("POST", "/v1/password-reset", json{{"username", name}}.dump());
}

HttpResult confirm(const ServerThread& s, const std::string& name, const std::string& code, const std::string& password) {
  return s.call("POST", "/v1/password-reset/confirm",
                json{{"username", name}, {"code", code}, {"password", password}}.dump());
}

class AccountsReset : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsReset, store_kinds(), store_name);

TEST_P(AccountsReset, TheCodeArrivesByMailAndSetsTheNewPasswordOnce) {
  SmtpSink sink;
  ASSERT_TRUE(sink.listening());
  auto log = std::make_shared<LogLines>();
  const std::string db = temp_db("reset-mail");
  ServerThread s(mail_settings(db, sink.port(), log));
  ASSERT_EQ(s.enrol("gina", "old-password").status, 201);
  const HttpResult login = s.call("POST", "/v1/login", R"({"username":"gina","password":"old-password"})");
  const std::string old_session = login.json()["token"], old_refresh = login.json()["refresh"];

  ASSERT_EQ(request_reset(s, "GINA").status, 202) << "the name as typed in another case";
  ASSERT_TRUE(sink.wait_for_mails(1));
  const auto mail = sink.mails().front();
  EXPECT_EQ(mail.to, "gina@example.org");
  EXPECT_EQ(mail.from, "noreply@ringfire.test");
  EXPECT_NE(mail.data.find("To: <gina@example.org>\r\n"), std::string::npos);
  const std::string text = text_of(mail);
  const std::string code = code_in(text);
  ASSERT_EQ(code.size(), 8u) << text;
  EXPECT_LT(text.find("一小时"), text.find("one hour")) << text;
  EXPECT_TRUE(wait_until([&] { return outbox_rows(db) == 0; })) << "the row goes once the server took it";

  EXPECT_EQ(confirm(s, "gina", code, "short").error(), "bad_password");
  std::string typed = code.substr(0, 4) + "-" + code.substr(4);
  for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  const HttpResult changed = confirm(s, "gina", typed, "new-password");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["status"], "changed");
  EXPECT_TRUE(s.log_in("gina", "old-password").empty()) << "the old password is refused";
  EXPECT_FALSE(s.log_in("gina", "new-password").empty()) << "the new one works";
  EXPECT_EQ(s.call("GET", "/v1/me", "", old_session).status, 401) << "old sessions ended";
  EXPECT_EQ(s.call("POST", "/v1/session/refresh", json{{"refresh", old_refresh}}.dump()).error(), "invalid_refresh");
  EXPECT_EQ(confirm(s, "gina", code, "third-password").error(), "invalid_code") << "good once";
  for (const std::string& line : log->copy()) EXPECT_EQ(line.find(code), std::string::npos) << line;
}

TEST_P(AccountsReset, FiveWrongCodesVoidTheCode) {
  SmtpSink sink;
  auto log = std::make_shared<LogLines>();
  ServerThread s(mail_settings(temp_db("reset-tries"), sink.port(), log));
  ASSERT_EQ(s.enrol("hugo", "old-password").status, 201);
  ASSERT_EQ(request_reset(s, "hugo").status, 202);
  ASSERT_TRUE(sink.wait_for_mails(1));
  const std::string code = code_in(text_of(sink.mails().front()));
  ASSERT_EQ(code.size(), 8u);
  const std::string wrong = code[0] == 'A' ? "B" + code.substr(1) : "A" + code.substr(1);
  HttpResult first;
  for (int i = 0; i < 5; ++i) {
    const HttpResult r = confirm(s, "hugo", wrong, "new-password");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.error(), "invalid_code");
    if (i == 0) first = r;
    EXPECT_EQ(r.body, first.body);
  }
  const HttpResult late = confirm(s, "hugo", code, "new-password");
  EXPECT_EQ(late.body, first.body) << "the right code after five wrong ones is refused alike";
  EXPECT_FALSE(s.log_in("hugo", "old-password").empty()) << "the password did not change";
  EXPECT_EQ(confirm(s, "nobody", code, "new-password").body, first.body) << "an unknown name answers alike";
  EXPECT_EQ(confirm(s, "hugo", "not a code", "new-password").body, first.body);

  // A new request makes a new code that works.
  ASSERT_EQ(request_reset(s, "hugo").status, 202);
  ASSERT_TRUE(sink.wait_for_mails(2));
  const std::string again = code_in(text_of(sink.mails().back()));
  EXPECT_EQ(confirm(s, "hugo", again, "new-password").status, 200);
}

TEST_P(AccountsReset, NoAddressOrNoAccountAnswersAlikeAndSendsNothing) {
  SmtpSink sink;
  auto log = std::make_shared<LogLines>();
  ServerThread s(mail_settings(temp_db("reset-none"), sink.port(), log));
  ASSERT_EQ(s.call("POST", "/v1/register", R"({"username":"ivy","password":"password-i"})").status, 201);
  ASSERT_EQ(s.enrol("jack", "password-j").status, 201);
  const HttpResult no_address = request_reset(s, "ivy");
  const HttpResult unknown = request_reset(s, "nobody-here");
  const HttpResult bad_name = request_reset(s, "x y");
  const HttpResult marker = request_reset(s, "jack");
  EXPECT_EQ(no_address.status, 202);
  EXPECT_EQ(no_address.body, unknown.body);
  EXPECT_EQ(no_address.body, bad_name.body);
  EXPECT_EQ(no_address.body, marker.body);
  // The outbox goes in order: once the last request's mail is here, any earlier one would be too.
  ASSERT_TRUE(sink.wait_for_mails(1));
  const auto mails = sink.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to, "jack@example.org");
}

TEST_P(AccountsReset, WithTheServerDownTheMessageWaitsAndGoesOnceItIsBack) {
  uint16_t port = 0;
  {
    SmtpSink reserved;
    port = reserved.port();
  }
  auto log = std::make_shared<LogLines>();
  const std::string db = temp_db("reset-down");
  ServerThread s(mail_settings(db, port, log));
  ASSERT_EQ(s.enrol("kate", "old-password").status, 201);
  ASSERT_EQ(request_reset(s, "kate").status, 202);
  ASSERT_TRUE(wait_until([&] { return s.server().mail_stats().failed_attempts >= 2; })) << "tried and failed";
  EXPECT_EQ(outbox_rows(db), 1) << "the row stays while nothing accepts it";
  EXPECT_EQ(s.server().mail_stats().delivered, 0u);

  SmtpSink sink(port);
  ASSERT_TRUE(sink.listening());
  ASSERT_TRUE(sink.wait_for_mails(1));
  const std::string code = code_in(text_of(sink.mails().front()));
  ASSERT_EQ(code.size(), 8u);
  EXPECT_TRUE(wait_until([&] { return outbox_rows(db) == 0; }));
  EXPECT_EQ(s.server().mail_stats().delivered, 1u);
  EXPECT_EQ(confirm(s, "kate", code, "new-password").status, 200);
  const auto lines = log->copy();
  EXPECT_FALSE(lines.empty()) << "the failures are logged";
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(code), std::string::npos) << line;
    EXPECT_EQ(line.find("kate@"), std::string::npos) << line;
  }
  EXPECT_EQ(sink.mails().size(), 1u) << "delivered once";
}

TEST_P(AccountsReset, AMessageTheServerRefusesStaysButIsNotTriedAgain) {
  SmtpSink sink(0, SmtpSink::Mode::RefuseRecipient);
  auto log = std::make_shared<LogLines>();
  const std::string db = temp_db("reset-refused");
  auto settings = mail_settings(db, sink.port(), log);
  ServerThread s(settings);
  ASSERT_EQ(s.enrol("nell", "password-n").status, 201);
  ASSERT_EQ(request_reset(s, "nell").status, 202);
  // Kept with its tries used up, so the mailer leaves it for an operator.
  ASSERT_TRUE(wait_until(
      [&] { return peek_int(db, "SELECT attempts FROM outbox") == int64_t(settings.mail.max_attempts); }));
  EXPECT_EQ(s.server().mail_stats().failed_attempts, 1u) << "refused once, not retried";
  EXPECT_EQ(sink.connections(), 1);
}

TEST_P(AccountsReset, WithoutAnSmtpServerMailWaitsInTheOutboxAndTheLogSaysSoOnce) {
  auto log = std::make_shared<LogLines>();
  const std::string db = temp_db("reset-nosmtp");
  ServerThread s(mail_settings(db, 0, log));
  ASSERT_EQ(s.enrol("liam", "password-l").status, 201);
  ASSERT_EQ(s.enrol("mona", "password-m").status, 201);
  ASSERT_EQ(request_reset(s, "liam").status, 202);
  ASSERT_EQ(request_reset(s, "mona").status, 202);
  EXPECT_TRUE(wait_until([&] { return outbox_rows(db) == 2; }));
  // The service's other lines (its start) aside, the outbox speaks once.
  auto lines = log->copy();
  std::erase_if(lines, [](const std::string& line) { return line.find("outbox") == std::string::npos; });
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace rf::test
