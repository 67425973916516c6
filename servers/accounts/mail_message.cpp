#include "mail_message.h"

#include <sodium.h>

#include <ctime>

namespace rf::accounts {
namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// RFC 2047 encoded words of at most 30 bytes of text each (cut between UTF-8 sequences), folded.
std::string encoded_header(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    size_t n = std::min<size_t>(30, text.size());
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(0, n)) + "?=";
    text.remove_prefix(n);
  }
  return out;
}

std::string date_header(int64_t now_s) {
  const std::time_t t = std::time_t(now_s);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return buf;
}

std::string message_id(const std::string& from) {
  unsigned char raw[12];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  const size_t at = from.find('@');
  return "<" + std::string(hex) + "@" + (at == std::string::npos ? std::string("ringfire-accounts") : from.substr(at + 1)) +
         ">";
}

}  // namespace

std::string compose_message(const std::string& from, const OutboxMail& mail, int64_t now_s) {
  std::string m;
  m += "From: <" + from + ">\r\n";
  m += "To: <" + mail.recipient + ">\r\n";
  m += "Subject: " + encoded_header(mail.subject) + "\r\n";
  m += "Date: " + date_header(now_s) + "\r\n";
  m += "Message-ID: " + message_id(from) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "Auto-Submitted: auto-generated\r\n\r\n";
  const std::string body = base64(mail.body);
  for (size_t i = 0; i < body.size(); i += 76) m += body.substr(i, 76) + "\r\n";
  return m;
}

}  // namespace rf::accounts
