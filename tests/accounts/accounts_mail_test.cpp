// The SMTP client against the test sink on loopback: the conversation, dot-stuffing, and refusals
// of whatever could inject commands, with every read bounded and every step timed out.
#include <gtest/gtest.h>

#include "mail_message.h"
#include "reset_mail.h"
#include "smtp_client.h"
#include "smtp_sink.h"

namespace rf::test {
namespace {

using namespace rf::accounts;

SmtpServer at(const SmtpSink& sink, uint32_t timeout_ms = 5000) {
  return SmtpServer{"127.0.0.1", sink.port(), "ringfire-accounts", timeout_ms};
}

TEST(AccountsMail, DotStuffingKeepsEveryLineAndEndsTheData) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"", ".\r\n"},
      {"a", "a\r\n.\r\n"},
      {"a\nb\n", "a\r\nb\r\n.\r\n"},
      {"a\r\nb", "a\r\nb\r\n.\r\n"},
      {".", "..\r\n.\r\n"},
      {"x\n.\ny", "x\r\n..\r\ny\r\n.\r\n"},
      {"..two\r\n.one", "...two\r\n..one\r\n.\r\n"},
      {"bare\rcr", "bare\r\ncr\r\n.\r\n"},
      {"mid.dot .", "mid.dot .\r\n.\r\n"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(dot_stuffed(in), out) << in;

  // Through a real conversation the sink gets back exactly the lines sent.
  SmtpSink sink;
  ASSERT_TRUE(sink.listening());
  const std::string message = "Subject: dots\r\n\r\n.hidden\r\n..two\r\n.\r\nlast";
  const SmtpResult r = smtp_send(at(sink), "from@example.org", "to@example.org", message);
  ASSERT_EQ(r.outcome, SmtpOutcome::Delivered) << r.detail;
  ASSERT_TRUE(sink.wait_for_mails(1));
  const auto mail = sink.mails().front();
  EXPECT_EQ(mail.from, "from@example.org");
  EXPECT_EQ(mail.to, "to@example.org");
  EXPECT_EQ(mail.data, message + "\r\n");
}

TEST(AccountsMail, AddressesThatCouldInjectAreRefusedBeforeAnythingIsSent) {
  for (const std::string& bad : {std::string(""), std::string("a@b.com\r\nRCPT TO:<evil@x.org>"), std::string("a@b.com\n"),
                                std::string("a@b.com>"), std::string("<a@b.com"), std::string("a b@c.com"),
                                std::string("a\0@b.com", 8), std::string(255, 'a')})
    EXPECT_FALSE(smtp_safe_address(bad)) << bad;
  EXPECT_TRUE(smtp_safe_address("first.last+tag@example.org"));
  SmtpSink sink;
  const SmtpResult r = smtp_send(at(sink), "from@example.org", "a@b.com\r\nRCPT TO:<evil@x.org>", "Subject: x\r\n\r\nx");
  EXPECT_EQ(r.outcome, SmtpOutcome::Refused);
  EXPECT_EQ(smtp_send(at(sink), "from@example.org\r\nX: y", "a@b.com", "x").outcome, SmtpOutcome::Refused);
  EXPECT_EQ(sink.connections(), 0) << "nothing reached the server";
}

TEST(AccountsMail, EachWayAServerCanFailIsARetryOrARefusal) {
  struct Case {
    SmtpSink::Mode mode;
    SmtpOutcome outcome;
    const char* step;
  };
  const std::vector<Case> cases = {
      {SmtpSink::Mode::RefuseRecipient, SmtpOutcome::Refused, "RCPT TO"},
      {SmtpSink::Mode::DeferData, SmtpOutcome::Retry, "message"},
      {SmtpSink::Mode::Silent, SmtpOutcome::Retry, "greeting: timed out"},
      {SmtpSink::Mode::EndlessReply, SmtpOutcome::Retry, "too long"},
  };
  for (const Case& c : cases) {
    SmtpSink sink(0, c.mode);
    ASSERT_TRUE(sink.listening());
    const SmtpResult r = smtp_send(at(sink, 300), "from@example.org", "to@example.org", "Subject: x\r\n\r\nbody");
    EXPECT_EQ(r.outcome, c.outcome) << c.step << ": " << r.detail;
    EXPECT_NE(r.detail.find(c.step), std::string::npos) << r.detail;
    EXPECT_TRUE(sink.mails().empty());
  }
  // Nobody listening.
  uint16_t free_port = 0;
  {
    SmtpSink gone;
    free_port = gone.port();
  }
  const SmtpResult r =
      smtp_send(SmtpServer{"127.0.0.1", free_port, "ringfire-accounts", 300}, "f@example.org", "t@example.org", "x");
  EXPECT_EQ(r.outcome, SmtpOutcome::Retry);
  EXPECT_NE(r.detail.find("connect"), std::string::npos) << r.detail;
}

TEST(AccountsMail, AStoppingServiceEndsAConversationWithASlowServer) {
  SmtpSink sink(0, SmtpSink::Mode::Silent);
  std::atomic<bool> cancel{false};
  SmtpServer server = at(sink, 600000);  // a server that would hold the mailer for ten minutes
  server.cancel = &cancel;
  SmtpResult r;
  std::thread mailer([&] { r = smtp_send(server, "f@example.org", "t@example.org", "x"); });
  for (int i = 0; i < 2000 && sink.connections() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cancel = true;
  mailer.join();  // bounded by the poll slice, not by the timeout
  EXPECT_EQ(r.outcome, SmtpOutcome::Retry);
  EXPECT_NE(r.detail.find("stopping"), std::string::npos) << r.detail;
}

TEST(AccountsMail, TheResetMessageIsBilingualAndItsHeaderSafe) {
  const OutboxMail mail = reset_mail("gina@example.org", "吉娜", "ABCD2345", 3600);
  const size_t zh = mail.body.find("一小时"), en = mail.body.find("one hour");
  ASSERT_NE(zh, std::string::npos) << mail.body;
  ASSERT_NE(en, std::string::npos) << mail.body;
  EXPECT_LT(zh, en) << "Chinese first";
  EXPECT_NE(mail.body.find("ABCD2345"), mail.body.rfind("ABCD2345")) << "the code in both languages";
  EXPECT_NE(mail.body.find("吉娜"), std::string::npos);
  const std::string m = compose_message("noreply@example.org", mail, 1'798'848'000);
  const std::string header = m.substr(0, m.find("\r\n\r\n"));
  EXPECT_NE(header.find("To: <gina@example.org>\r\n"), std::string::npos) << header;
  EXPECT_NE(header.find("Subject: =?UTF-8?B?"), std::string::npos) << header;
  EXPECT_NE(header.find("Date: Sat, 02 Jan 2027 00:00:00 +0000"), std::string::npos) << header;
  EXPECT_EQ(m.find("ABCD2345"), std::string::npos) << "the body travels in base64";
  for (size_t at = 0; (at = m.find('\n', at)) != std::string::npos; ++at)
    ASSERT_EQ(m[at - 1], '\r') << "every line ends in CRLF";
  for (const unsigned char c : m) ASSERT_LT(c, 0x80) << "7-bit clean";
}

}  // namespace
}  // namespace rf::test
