#pragma once
// An outbox mail as an Internet message: the header (From, To, an encoded UTF-8 Subject, Date,
// Message-ID, MIME) and the body in base64, so the text passes any server whatever its script, with
// CRLF line ends. Addresses must already be safe (smtp_client.h).
#include <cstdint>
#include <string>

#include "account_store.h"

namespace rf::accounts {

std::string compose_message(const std::string& from, const OutboxMail& mail, int64_t now_s);

}  // namespace rf::accounts
