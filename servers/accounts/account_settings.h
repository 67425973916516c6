#pragma once
// Every protective limit of ringfire-accounts, each with a safe default; the command line
// (account_options.cpp) exposes each one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "cors_origins.h"
#include "platform/cli/log_writer.h"
#include "trusted_proxies.h"

namespace rf::accounts {

struct RateLimit {
  uint32_t burst = 10;          // events allowed at once
  uint32_t refill_ms = 60000;   // one more event allowed per this many milliseconds
};

// Waits between failed logins of one (account name, address) pair (login_throttle.h).
struct ThrottleSettings {
  uint32_t free_failures = 3;            // failures before the first wait
  uint32_t first_wait_ms = 1000;         // the wait after the first failure past the free ones; doubles each time
  uint32_t max_wait_ms = 300000;
  uint32_t forget_after_ms = 86400000;   // a pair quiet this long starts afresh
  size_t max_pairs = 100000;             // past it, the pair untouched the longest is forgotten
};

struct ApiSettings {
  size_t min_name_chars = 2;   // characters (code points) after NFKC
  size_t max_name_chars = 32;
  size_t max_name_bytes = 96;  // UTF-8 bytes after NFKC
  size_t min_password_bytes = 8;
  size_t max_password_bytes = 128;
  size_t max_email_bytes = 254;
  size_t max_data_entries = 128;   // custom-data entries one account may hold (gold and every hero fit)
  size_t max_patch_entries = 128;  // entries in one update
  uint32_t max_gold = 999999999;   // the most gold the game shows and keeps
  uint32_t hero_keys = 64;         // "hero0" .. "hero<N-1>", each 0 or 1
  uint32_t max_json_depth = 4;     // our bodies are flat objects; deeper is refused while parsing
  uint32_t session_ttl_s = 86400;
  uint32_t refresh_ttl_s = 30 * 86400;  // a login lasts across runs this long after its last refresh
  uint32_t reset_ttl_s = 3600;
  uint32_t reset_tries = 5;             // wrong codes before a reset code is void
  // Argon2id costs (libsodium's MODERATE by default; tests pass the minimums).
  uint64_t hash_opslimit = 3;                 // crypto_pwhash_OPSLIMIT_MODERATE
  size_t hash_memlimit = size_t(256) << 20;   // crypto_pwhash_MEMLIMIT_MODERATE
  ThrottleSettings login_throttle;
  // Logins, registrations and resets of one address that reach the hasher: a guard of the hashing
  // cost only, well above what the login waits let through, and blind to the names tried.
  RateLimit hash_requests_per_address{100, 200};
  RateLimit resets_per_account{3, 600000};
  RateLimit refreshes_per_address{20, 500};
  // Registrations of one address, spent before the name is looked up, so that the answers cannot
  // be used to list which names are taken.
  RateLimit registrations_per_address{20, 3000};
  uint32_t reset_batch_ms = 250;     // queued reset requests are handled together, off the request path, this often
  size_t reset_queue = 4096;         // reset requests waiting; past it one is dropped (the answer is the same)
  size_t max_tracked_keys = 100000;  // names and addresses whose rates are tracked
};

// The outbox's delivery (outbox_mailer.h). Without an SMTP server, mail waits in the outbox.
struct MailSettings {
  std::string smtp_host;                 // empty: no delivery
  uint16_t smtp_port = 25;
  std::string from = "ringfire-accounts@localhost";
  uint32_t smtp_timeout_ms = 10000;      // each step of a conversation with the server
  uint32_t poll_ms = 500;                // how often the outbox is looked at
  uint32_t first_retry_ms = 5000;        // the wait after a failed try; doubles each time
  uint32_t max_retry_ms = 600000;
  uint32_t max_attempts = 12;            // then the row stays, untried
};

struct ServerSettings {
  std::string bind = "127.0.0.1";
  uint16_t port = 8780;
  std::string db = "ringfire-accounts.db";
  std::string metrics_bind = "127.0.0.1";
  uint16_t metrics_port = 0;  // 0: no metrics page
  bool metrics_on = false;
  size_t max_body_bytes = 64 * 1024;
  uint32_t max_header_bytes = 8 * 1024;
  uint32_t max_header_count = 64;
  uint32_t idle_timeout_ms = 10000;      // a connection may wait this long for its first or next request
  uint32_t header_timeout_ms = 3000;     // a request's header must arrive whole within this of its first byte
  uint32_t request_timeout_ms = 10000;   // and the whole request within this
  uint32_t write_timeout_ms = 10000;
  uint32_t max_connections = 2048;
  uint32_t max_connections_per_address = 32;
  uint32_t max_refusals_in_flight = 64;  // connections over the limits being answered 503 at once
  TrustedProxies trusted_proxies;        // reverse proxies whose X-Forwarded-For / Forwarded are believed
  CorsOrigins cors;                      // other origins' pages that may call the API (the browser build); none by default
  uint32_t hash_threads = 2;
  uint32_t hash_nice = 19;               // scheduling niceness of the hashing threads (0: as the service)
  uint32_t hash_queue = 64;              // hash jobs waiting; past it a login is answered 503
  uint32_t busy_timeout_ms = 5000;       // SQLite's wait for another writer of the same file
  std::string postgres;                  // a PostgreSQL connection (URL or key=value) instead of `db`; never logged
  uint32_t store_pool = 4;               // PostgreSQL connections of this instance
  uint32_t store_timeout_ms = 5000;      // the longest a PostgreSQL statement or lock wait may take
  uint32_t max_metrics_connections = 8;
  ApiSettings api;
  MailSettings mail;
  std::function<void(const std::string&)> log;  // the service's log lines; empty: standard error
  cli::LogLevel log_level = cli::LogLevel::info;  // standard error's entries: this severe or more
};

}  // namespace rf::accounts
