#pragma once
// A small SMTP client: plain SMTP on a TCP socket (EHLO, MAIL FROM, RCPT TO, DATA, QUIT), every
// step under a deadline, every reply read with a bound on its size, and the message dot-stuffed.
// Blocking: it runs on the mailer's own thread, never on the request thread. Addresses holding CR,
// LF or anything that could end a command or a header are refused before anything is sent, so a
// stored address can never inject SMTP commands or mail headers.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace rf::accounts {

struct SmtpServer {
  std::string host;           // name or IP address
  uint16_t port = 25;
  std::string helo = "ringfire-accounts";
  uint32_t timeout_ms = 10000;  // each step: connecting, each command's reply, sending the message
  const std::atomic<bool>* cancel = nullptr;  // when set and true, the conversation ends at once (shutdown)
};

enum class SmtpOutcome {
  Delivered,  // the server took the message (250 after DATA)
  Retry,      // could not say: unreachable, timed out, 4xx, a broken reply; try again later
  Refused,    // a 5xx for this message (sender, recipient, content): trying again will not help
};

struct [[nodiscard]] SmtpResult {
  SmtpOutcome outcome = SmtpOutcome::Retry;
  std::string detail;  // the step and the server's reply code or the socket error; never message text
};

// Sends `message` (RFC 5322 text: header, empty line, body) from `from` to `to`.
SmtpResult smtp_send(const SmtpServer& server, const std::string& from, const std::string& to,
                     const std::string& message);

// Whether an address may be put in an SMTP command or a header: non-empty, at most 254 bytes, no
// controls (CR, LF, NUL...), spaces, '<' or '>'.
bool smtp_safe_address(std::string_view address);

// The message as DATA carries it: every line ending made CRLF, a dot doubled at the start of a
// line, a final CRLF, then the closing ".\r\n".
std::string dot_stuffed(std::string_view message);

// "HOST:PORT" (or "[v6]:PORT") of a --smtp setting; false when it is not that.
[[nodiscard]] bool parse_host_port(const std::string& text, std::string& host, uint16_t& port);

}  // namespace rf::accounts
