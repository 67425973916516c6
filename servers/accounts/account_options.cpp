#include "account_options.h"

#include <sodium.h>

#include <CLI/CLI.hpp>

#include "email_address.h"
#include "platform/cli/cli_checks.h"
#include "platform/cli/log_option.h"
#include "platform/cli/version_flag.h"
#include "smtp_client.h"
#include "store_location.h"

namespace rf::accounts {
namespace {

// Adds the two flags of one limiter. A burst of 5 with a refill of 60000 ms allows five at once,
// then one more each minute; the slowest refill, 86400000 ms, is one a day.
void rate(CLI::App& app, const std::string& name, RateLimit& r, const std::string& what) {
  cli::number(app, name + "-burst", r.burst, what + " allowed at once", 1, 1000000);
  cli::number(app, name + "-refill-ms", r.refill_ms, "one more of " + what + " allowed per this many ms", 1, 86400000);
}

void add_options(CLI::App& app, ServerSettings& s) {
  constexpr uint64_t kU32 = UINT32_MAX;
  ApiSettings& a = s.api;
  app.description("ringfire-accounts: the game's account service (HTTP+JSON).");
  app.set_help_flag("-h,--help", "show this text");
  cli::add_version_flag(app);
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(46);
  app.add_option("--bind", s.bind, "IP address to listen on")->check(cli::non_empty("ADDR"));
  cli::number(app, "port", s.port, "TCP port (0: any free port, printed at start)", 0, 65535);
  app.add_option("--db", s.db, "SQLite database file (created if missing)")->check(cli::non_empty("ADDR"));
  app.add_option_function<std::string>(
         "--store",
         [&s](const std::string& v) {
           if (is_postgres_url(v))
             s.postgres = v;
           else
             s.db = v;
         },
         "where accounts are kept: a SQLite file, or a shared PostgreSQL database (postgres://USER@HOST/DB; keep the "
         "password out of the command line: ~/.pgpass, or --store-file)")
      ->type_name("FILE|URL")
      ->check(cli::non_empty("FILE|URL"));
  app.add_option_function<std::string>(
         "--store-file",
         [&s](const std::string& path) {
           std::string why;
           if (!read_store_file(path, s.postgres, why)) throw CLI::ValidationError("--store-file", why);
         },
         "a file whose first line is the PostgreSQL connection (a URL or key=value words, password included), "
         "so that it is not seen in the process list")
      ->type_name("PATH");
  cli::number(app, "store-pool", s.store_pool, "PostgreSQL connections of this instance", 2, 256);
  cli::number(app, "store-timeout-ms", s.store_timeout_ms,
              "the longest a PostgreSQL statement or lock wait may take; past it the batch fails (503)", 10, 600000);
  app.add_option("--metrics-bind", s.metrics_bind, "IP address of the metrics page (its own, not the API's)")
      ->check(cli::non_empty("ADDR"));
  app.add_option_function<uint16_t>(
         "--metrics-port", [&s](uint16_t p) { s.metrics_port = p, s.metrics_on = true; },
         "TCP port of the Prometheus page GET /metrics (0: any free port; default: no page)")
      ->check(cli::decimal())
      ->check(CLI::Range(0, 65535));
  cli::number(app, "max-body-bytes", s.max_body_bytes, "largest request body, chunked or not", 1024, 1u << 20);
  cli::number(app, "max-header-bytes", s.max_header_bytes, "largest request header", 1024, 1u << 20);
  cli::number(app, "max-header-count", s.max_header_count, "header fields per request", 4, 1024);
  cli::number(app, "idle-timeout-ms", s.idle_timeout_ms,
              "a connection may wait this long for its first or next request", 100, 600000);
  cli::number(app, "header-timeout-ms", s.header_timeout_ms,
              "a request's header must arrive whole within this of its first byte", 100, 600000);
  cli::number(app, "request-timeout-ms", s.request_timeout_ms,
         "a whole request must arrive within this of its first byte", 100, 600000);
  cli::number(app, "write-timeout-ms", s.write_timeout_ms, "an answer must be taken by the client within this", 100, 600000);
  cli::number(app, "max-connections", s.max_connections,
              "API connections at once; when all are taken the one idle the longest is closed for a new one", 1,
              1000000);
  cli::number(app, "max-connections-per-address", s.max_connections_per_address, "API connections from one IP address", 1,
         1000000);
  cli::number(app, "max-refusals-in-flight", s.max_refusals_in_flight,
              "connections over the limits answered 503 at once, each within a second; past it they are closed "
              "unanswered",
              0, 100000);
  app.add_option_function<std::vector<std::string>>(
         "--trusted-proxy",
         [&s](const std::vector<std::string>& all) {
           for (const std::string& v : all) {
             std::string why;
             if (!s.trusted_proxies.add(v, why)) throw CLI::ValidationError("--trusted-proxy", why);
           }
         },
         "a reverse proxy's address or network (CIDR), repeatable: only its X-Forwarded-For and Forwarded name the "
         "client for the per-address limits, and it has no per-address connection cap (default: none)")
      ->type_name("CIDR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option_function<std::vector<std::string>>(
         "--cors-origin",
         [&s](const std::vector<std::string>& all) {
           for (const std::string& v : all) {
             std::string why;
             if (!s.cors.add(v, why)) throw CLI::ValidationError("--cors-origin", why);
           }
         },
         "a web page's origin (https://play.example.org) that may call the API from a browser, repeatable; \"*\" "
         "for any (default: none, and no CORS headers at all)")
      ->type_name("ORIGIN")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cli::number(app, "cors-max-age-s", s.cors.max_age_s, "how long a browser may keep a preflight's answer", 0, 86400);
  cli::number(app, "max-metrics-connections", s.max_metrics_connections, "metrics page clients at once", 1, 1024);
  cli::number(app, "busy-timeout-ms", s.busy_timeout_ms, "wait for another writer of the database file", 0, 600000);
  cli::number(app, "hash-threads", s.hash_threads, "password hashes computed at once", 1, 256);
  cli::number(app, "hash-nice", s.hash_nice, "niceness of the hashing threads, so requests go first on a busy core", 0,
         19);
  cli::number(app, "hash-queue", s.hash_queue, "hash jobs waiting; past it logins are answered 503", 1, 100000);
  cli::number(app, "hash-opslimit", a.hash_opslimit, "Argon2id passes (libsodium MODERATE: 3)", crypto_pwhash_OPSLIMIT_MIN,
         kU32);
  cli::number(app, "hash-memlimit", a.hash_memlimit, "Argon2id memory in bytes (libsodium MODERATE: 256 MiB)",
         crypto_pwhash_MEMLIMIT_MIN, size_t(4) << 30);
  cli::number(app, "min-name-chars", a.min_name_chars, "shortest user name, in characters after NFKC", 1, 64);
  cli::number(app, "max-name-chars", a.max_name_chars, "longest user name, in characters after NFKC", 1, 64);
  cli::number(app, "max-name-bytes", a.max_name_bytes, "longest user name, in UTF-8 bytes after NFKC", 4, 256);
  cli::number(app, "min-password-bytes", a.min_password_bytes, "shortest password", 1, 1024);
  cli::number(app, "max-password-bytes", a.max_password_bytes, "longest password", 1, 1024);
  cli::number(app, "max-email-bytes", a.max_email_bytes, "longest e-mail address", 1, 1024);
  cli::number(app, "max-data-entries", a.max_data_entries, "custom-data entries per account", 1, 10000);
  cli::number(app, "max-gold", a.max_gold, "the most gold an account may hold (\"gold\" is 0 to this)", 0, INT32_MAX);
  cli::number(app, "hero-keys", a.hero_keys, "heroes an account may own: keys \"hero0\" to \"hero<N-1>\", each 0 or 1", 1,
              10000);
  cli::number(app, "max-patch-entries", a.max_patch_entries, "entries in one update", 1, 10000);
  cli::number(app, "max-json-depth", a.max_json_depth, "nesting of a JSON body", 1, 64);
  cli::number(app, "session-ttl-s", a.session_ttl_s, "a session token lasts this long", 60, 90u * 86400);
  cli::number(app, "refresh-ttl-s", a.refresh_ttl_s,
              "a refresh token (the login kept across runs) lasts this long; each refresh renews it", 60, 365u * 86400);
  cli::number(app, "reset-ttl-s", a.reset_ttl_s, "a password-reset code lasts this long", 60, 7u * 86400);
  cli::number(app, "reset-tries", a.reset_tries, "wrong codes before a reset code is void", 1, 100);
  ThrottleSettings& t = a.login_throttle;
  cli::number(app, "login-free-failures", t.free_failures,
              "failed logins of one (name, address) pair before it must wait", 0, 1000);
  cli::number(app, "login-first-wait-ms", t.first_wait_ms,
              "the pair's first wait; each further failure doubles it", 1, 3600000);
  cli::number(app, "login-max-wait-ms", t.max_wait_ms, "the longest wait of a pair", 1, 86400000);
  cli::number(app, "login-forget-after-ms", t.forget_after_ms, "a pair quiet this long starts afresh", 1000,
              30u * 86400000);
  cli::number(app, "login-max-pairs", t.max_pairs, "(name, address) pairs remembered; the oldest go first", 16,
              100000000);
  rate(app, "hash-requests-per-address", a.hash_requests_per_address,
       "logins, registrations and resets per IP address");
  rate(app, "resets-per-account", a.resets_per_account, "reset messages per account");
  rate(app, "refreshes-per-address", a.refreshes_per_address, "session refreshes per IP address");
  rate(app, "registrations-per-address", a.registrations_per_address,
       "registrations per IP address (counted before the name is looked up)");
  cli::number(app, "reset-batch-ms", a.reset_batch_ms,
              "reset requests are handled together, off the request path, this often", 10, 60000);
  cli::number(app, "reset-queue", a.reset_queue, "reset requests waiting to be handled; past it they are dropped", 1,
              1000000);
  MailSettings& m = s.mail;
  app.add_option_function<std::string>(
         "--smtp",
         [&m](const std::string& v) {
           if (!parse_host_port(v, m.smtp_host, m.smtp_port)) throw CLI::ValidationError("--smtp", "not HOST:PORT: " + v);
         },
         "SMTP server HOST:PORT that receives the outbox's mail (plain SMTP; default: none, mail waits in the outbox)")
      ->type_name("HOST:PORT");
  app.add_option("--mail-from", m.from, "the sender address of the service's mail")
      ->check(CLI::Validator(
          [](std::string& v) {
            return plausible_email(v, 254) && smtp_safe_address(v) ? std::string() : "not an e-mail address: " + v;
          },
          "ADDRESS"));
  cli::number(app, "smtp-timeout-ms", m.smtp_timeout_ms, "each step of a conversation with the SMTP server", 100, 600000);
  cli::number(app, "mail-poll-ms", m.poll_ms, "how often the outbox is looked at", 10, 600000);
  cli::number(app, "mail-retry-first-ms", m.first_retry_ms, "the wait after a failed delivery; doubles each time", 10,
              86400000);
  cli::number(app, "mail-retry-max-ms", m.max_retry_ms, "the longest wait between deliveries of one message", 10,
              86400000);
  cli::number(app, "mail-max-attempts", m.max_attempts, "deliveries of one message; then it stays in the outbox", 1,
              1000);
  cli::number(app, "max-tracked-keys", a.max_tracked_keys, "names and addresses whose rates are tracked", 16, 100000000);
  cli::add_log_level_option(app, s.log_level);
  app.footer(
      "Routes: POST /v1/register, /v1/login, /v1/session/refresh, /v1/logout, /v1/password-reset,\n"
      "/v1/password-reset/confirm; GET /v1/me; PATCH /v1/me/data (see docs/ACCOUNTS.md). SIGINT or SIGTERM commits and stops.\n"
      "exit codes: 0 ok, 1 could not start, 2 bad command line");
}

}  // namespace

OptionsResult parse_account_options(int argc, const char* const* argv, ServerSettings& settings, std::string& error) {
  CLI::App app{"", "ringfire-accounts"};
  add_options(app, settings);
  switch (cli::parse_command_line(app, argc, argv, error)) {
    case cli::ParseOutcome::Help: return OptionsResult::Help;
    case cli::ParseOutcome::Version: return OptionsResult::Version;
    case cli::ParseOutcome::Error: return OptionsResult::Error;
    case cli::ParseOutcome::Run: break;
  }
  if (settings.api.min_name_chars > settings.api.max_name_chars ||
      settings.api.min_password_bytes > settings.api.max_password_bytes) {
    error = "a minimum length is above its maximum";
    return OptionsResult::Error;
  }
  if (settings.api.max_data_entries < size_t(settings.api.hero_keys) + 1 ||
      settings.api.max_patch_entries < size_t(settings.api.hero_keys) + 1) {
    error = "--max-data-entries and --max-patch-entries must hold gold and every hero key (--hero-keys + 1)";
    return OptionsResult::Error;
  }
  return OptionsResult::Run;
}

std::string account_help_text() {
  // Fresh settings, so the help shows the built-in defaults and not a running server's values.
  // Declared before `app`, which refers to it, so that it is destroyed after it.
  ServerSettings defaults;
  CLI::App app{"", "ringfire-accounts"};
  add_options(app, defaults);
  return app.help();
}

}  // namespace rf::accounts
