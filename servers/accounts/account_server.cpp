#include "account_server.h"

#include <boost/asio/post.hpp>
#include <cstdio>

#include "postgres_account_store.h"
#include "postgres_login_failures.h"
#include "sqlite_account_store.h"
#include "store_location.h"

namespace rf::accounts {
namespace {

HttpLimits http_limits(const ServerSettings& s) {
  HttpLimits l;
  l.max_body_bytes = s.max_body_bytes;
  l.max_header_bytes = s.max_header_bytes;
  l.max_header_count = s.max_header_count;
  l.idle_timeout_ms = s.idle_timeout_ms;
  l.header_timeout_ms = s.header_timeout_ms;
  l.request_timeout_ms = s.request_timeout_ms;
  l.write_timeout_ms = s.write_timeout_ms;
  l.max_connections = s.max_connections;
  l.max_connections_per_address = s.max_connections_per_address;
  l.max_refusals_in_flight = s.max_refusals_in_flight;
  return l;
}

// The service's own log: standard error in the servers' one format, or the caller's function.
std::function<void(cli::LogLevel, const std::string&)> service_log(const ServerSettings& s) {
  if (s.log) return [f = s.log](cli::LogLevel, const std::string& text) { f(text); };
  return [writer = cli::LogWriter(stderr, "ringfire-accounts", s.log_level)](cli::LogLevel level,
                                                                             const std::string& text) {
    writer.write(level, text);
  };
}

constexpr auto kHeldBackLogInterval = std::chrono::seconds(10);

}  // namespace

AccountServer::AccountServer(ServerSettings settings)
    : settings_(std::move(settings)),
      io_(std::make_unique<boost::asio::io_context>(1)),
      log_(service_log(settings_)) {
  std::unique_ptr<AccountStore> worker_store;
  open_stores(worker_store);
  pool_ = std::make_unique<HashPool>(*io_, settings_.hash_threads, settings_.hash_queue,
                                     static_cast<int>(settings_.hash_nice));
  api_ = std::make_unique<AccountApi>(settings_.api, *store_, *pool_, stats_);
  if (shared_login_failures_) api_->set_login_failures(*shared_login_failures_);
  if (worker_store) {
    resets_ = std::make_unique<ResetWorker>(*io_, std::move(worker_store), settings_.api,
                                            [this](uint64_t n) { api_->count_resets(n); });
    api_->set_reset_sink([this](const std::string& key) { return resets_->submit(key); });
  }
  http_ = std::make_unique<HttpServer>(
      *io_, http_limits(settings_), [this](const ApiRequest& r, Reply send) { on_request(r, std::move(send)); },
      settings_.trusted_proxies);
  if (settings_.metrics_on) {
    HttpLimits l = http_limits(settings_);
    l.max_connections = settings_.max_metrics_connections;
    l.max_connections_per_address = settings_.max_metrics_connections;
    l.max_body_bytes = 0;
    metrics_ = std::make_unique<HttpServer>(*io_, l, [this](const ApiRequest& r, Reply send) {
      const std::string path = r.target.substr(0, r.target.find('?'));
      if (r.method != "GET" && r.method != "HEAD") return send(AccountApi::method_not_allowed(r.method, "GET, HEAD"));
      if (path != "/metrics" && path != "/") return send(AccountApi::error(404, "not_found", "try /metrics"));
      send({200, metrics_text(), "text/plain; version=0.0.4; charset=utf-8"});
    });
  }
  maintenance_ = std::make_unique<boost::asio::steady_timer>(*io_);
  // The outbox speaks only of mail that waits or failed.
  OutboxMailer::Log log = [this](const std::string& line) { log_(cli::LogLevel::warn, line); };
  mailer_ = std::make_unique<OutboxMailer>(*io_, *store_, settings_.mail, std::move(log), [this] { schedule_flush(); });
}

void AccountServer::open_stores(std::unique_ptr<AccountStore>& worker_store) {
  if (!settings_.postgres.empty()) {
    PgSettings pg;
    pg.conninfo = settings_.postgres;
    pg.pool_size = settings_.store_pool;
    pg.statement_timeout_ms = settings_.store_timeout_ms;
    pg.acquire_timeout_ms = settings_.store_timeout_ms;
    pg_pool_ = std::make_shared<PgPool>(pg);
    auto shared = std::make_unique<PostgresAccountStore>(pg_pool_, true);
    shared->commit_in_background(*io_, settings_.store_pool > 2 ? settings_.store_pool - 2 : 0);
    store_ = std::move(shared);
    worker_store = std::make_unique<PostgresAccountStore>(pg_pool_, false);
    // Shared with every instance on the database, so a wait cannot be dodged by going to another.
    // Its own two connections, whose commits do not wait for the disk: a count is seen by the
    // other instances at once, and a database crash forgetting the last few costs no account.
    PgSettings counts = pg;
    counts.pool_size = 2;
    counts.wait_for_disk = false;
    shared_login_failures_ =
        std::make_unique<PostgresLoginFailures>(std::make_shared<PgPool>(counts), settings_.api.login_throttle);
    return;
  }
  store_ = std::make_unique<SqliteAccountStore>(settings_.db, settings_.busy_timeout_ms);
  // A throwaway store in memory cannot be shared with another connection: resets stay inline there.
  if (settings_.db != ":memory:")
    worker_store = std::make_unique<SqliteAccountStore>(settings_.db, settings_.busy_timeout_ms);
}

std::string AccountServer::store_description() const {
  return settings_.postgres.empty() ? settings_.db : describe_postgres(settings_.postgres);
}

AccountServer::~AccountServer() {
  // Sessions and queued completions live in the io_context: stop the hashers and the listeners,
  // then drop the context while everything its handlers point at still exists. Commits still in
  // the background end first, so their answers go or fail while the sessions exist.
  store_->finish_commits();
  pool_.reset();
  resets_.reset();
  mailer_.reset();
  if (http_) http_->close();
  if (metrics_) metrics_->close();
  maintenance_.reset();
  http_.reset();
  metrics_.reset();
  io_.reset();
  try {
    store_->commit();
  } catch (const StoreError&) {
  }
}

bool AccountServer::start(std::string& error) {
  if (!http_->listen(settings_.bind, settings_.port, error)) return false;
  if (metrics_ && !metrics_->listen(settings_.metrics_bind, settings_.metrics_port, error)) return false;
  log_(cli::LogLevel::info, "listening on " + settings_.bind + ":" + std::to_string(http_->port()) + ", store " +
                                store_description());
  if (metrics_)
    log_(cli::LogLevel::info, "metrics page on http://" + settings_.metrics_bind + ":" +
                                  std::to_string(metrics_->port()) + "/metrics");
  schedule_maintenance();
  mailer_->start();
  return true;
}

void AccountServer::run() { io_->run(); }

void AccountServer::stop() {
  boost::asio::post(*io_, [this] {
    log_(cli::LogLevel::info, "stopping: committing and closing");
    flush();
    store_->finish_commits();
    io_->stop();
  });
}

void AccountServer::on_request(const ApiRequest& request, Reply reply) {
  Reply send = [this, reply = std::move(reply), since = std::chrono::steady_clock::now(),
                asked = ApiRequest{.method = request.method, .target = request.target, .peer = request.peer,
                                   .origin = request.origin}](ApiResponse response) {
    answered(asked, response, since);
    settings_.cors.decorate(asked, response);
    reply(std::move(response));
  };
  if (ApiResponse preflight; settings_.cors.preflight(request, preflight)) return send(std::move(preflight));
  api_->handle(request, [this, send](ApiResponse response) {
    // An answer that wrote, or read what others wrote, in the open batch waits for its commit.
    if (store_->in_batch()) {
      held_.emplace_back(send, std::move(response));
      schedule_flush();
    } else {
      send(std::move(response));
    }
  });
  if (store_->in_batch()) schedule_flush();
}

// The flag folds many calls into one posted flush: three requests that write in the same turn lead
// to one post and one commit.
void AccountServer::schedule_flush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  // Runs after the handlers already ready in this turn, so their writes share one commit.
  boost::asio::post(*io_, [this] { flush(); });
}

void AccountServer::flush() {
  flush_posted_ = false;
  const bool lost = store_->lost_batch();
  if (lost) log_(cli::LogLevel::error, "a batch of writes was lost before its commit; its requests are answered 503");
  auto held = std::make_shared<std::vector<std::pair<Reply, ApiResponse>>>(std::move(held_));
  held_.clear();
  // The answers go once their batch is durable; the next batch gathers meanwhile where the store
  // commits in the background.
  store_->commit_then([this, held, lost](const std::string& error) {
    bool ok = !lost;
    if (error.empty()) {
      ++commits_;
    } else {
      ok = false;
      ++commit_failures_;
      log_(cli::LogLevel::error, "store commit failed: " + error);
    }
    for (auto& [send, response] : *held)
      send(ok ? std::move(response)
              : AccountApi::error(503, "store_unavailable", "the account store cannot be reached; try again"));
  });
}

void AccountServer::answered(const ApiRequest& request, const ApiResponse& response,
                             std::chrono::steady_clock::time_point since) {
  request_seconds_.observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
  ++responses_by_code_[response.status];
  // The path only: a query is the client's text, and nothing of the body (passwords, codes, tokens).
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (response.status >= 500)
    log_(cli::LogLevel::warn, "answered " + std::to_string(response.status) + " to " + request.method + " " + path +
                                  " from " + request.peer);
  // The failure limits' answer (the request-rate limits answer 429 too, with another error).
  if (response.status == 429 && path == "/v1/login" && response.body.find("\"slow_down\"") != std::string::npos)
    log_held_back_login(request.peer);
}

void AccountServer::log_held_back_login(const std::string& peer) {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_held_back_log_) {
    ++held_back_unlogged_;
    return;
  }
  std::string line = "a login from " + peer + " was held back by the failure limits";
  if (held_back_unlogged_ > 0) line += " (and " + std::to_string(held_back_unlogged_) + " more since the last line)";
  log_(cli::LogLevel::warn, line);
  held_back_unlogged_ = 0;
  next_held_back_log_ = now + kHeldBackLogInterval;
}

// One-shot timer that re-arms itself after the work, so runs never overlap and the first comes 60
// s after start(). An error code, as on cancellation, ends the chain.
void AccountServer::schedule_maintenance() {
  maintenance_->expires_after(std::chrono::seconds(60));
  maintenance_->async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    try {
      api_->maintain();
    } catch (const StoreError&) {
      // The rollback also drops writes of requests that share the batch; lost_batch() then makes
      // the next flush answer them with 503.
      store_->rollback();
    }
    if (store_->in_batch()) schedule_flush();
    schedule_maintenance();
  });
}

std::string AccountServer::metrics_text() const {
  using server::MetricType;
  server::MetricsWriter page;
  const auto counter = [&page](const char* name, const char* help, uint64_t value, const server::Labels& labels = {}) {
    page.add(name, MetricType::counter, help, double(value), labels);
  };
  const auto gauge = [&page](const char* name, const char* help, double value) {
    page.add(name, MetricType::gauge, help, value);
  };
  const HttpStats& h = http_->stats();
  counter("ringfire_accounts_requests_total", "API requests handled.", stats_.requests);
  for (const auto& [code, n] : responses_by_code_)
    counter("ringfire_accounts_responses_total", "API answers, by status code.", n, {{"code", std::to_string(code)}});
  page.add("ringfire_accounts_request_duration_seconds", "From a request's arrival to its answer.",
           request_seconds_.snapshot());
  counter("ringfire_accounts_registrations_total", "Accounts created.", stats_.registrations);
  counter("ringfire_accounts_logins_ok_total", "Successful logins.", stats_.logins_ok);
  counter("ringfire_accounts_logins_failed_total", "Logins with a wrong name or password.", stats_.logins_failed);
  counter("ringfire_accounts_logins_limited_total", "Logins refused by the failure limits.", stats_.logins_limited);
  counter("ringfire_accounts_refreshes_total", "Sessions renewed by a refresh token.", stats_.refreshes);
  counter("ringfire_accounts_refresh_reuses_total", "Spent refresh tokens shown again (logins ended).",
          stats_.refresh_reuses);
  counter("ringfire_accounts_mail_delivered_total", "Outbox messages an SMTP server accepted.",
          mailer_->stats().delivered);
  counter("ringfire_accounts_mail_failed_tries_total", "Deliveries that ended without acceptance.",
          mailer_->stats().failed_attempts);
  counter("ringfire_accounts_updates_total", "Custom-data updates.", stats_.updates);
  counter("ringfire_accounts_resets_requested_total", "Reset messages queued.", stats_.resets_requested);
  counter("ringfire_accounts_hash_busy_total", "Requests refused with the hash queue full.", stats_.hash_busy);
  gauge("ringfire_accounts_hash_queued", "Hash jobs waiting.", double(pool_->queued()));
  counter("ringfire_accounts_bad_input_total", "Requests refused for their body.", stats_.bad_input);
  gauge("ringfire_accounts_open_connections", "Open API connections.", double(h.open));
  counter("ringfire_accounts_connections_accepted_total", "API connections accepted.", h.accepted);
  counter("ringfire_accounts_connections_refused_total", "Connections over the limits.", h.refused);
  counter("ringfire_accounts_connections_evicted_total", "Idle connections closed to make room for a new one.",
          h.evicted);
  counter("ringfire_accounts_timeouts_total", "Connections closed for a slow request.", h.timed_out);
  counter("ringfire_accounts_too_large_total", "Requests over the body or header limits.", h.too_large);
  counter("ringfire_accounts_malformed_total", "Requests that were not HTTP.", h.malformed);
  counter("ringfire_accounts_commits_total", "Store commits (each a batch of writes).", commits_);
  counter("ringfire_accounts_commit_failures_total", "Store commits that failed.", commit_failures_);
  server::add_process_metrics(page);
  server::add_build_info(page, "ringfire_accounts");
  return page.text();
}

}  // namespace rf::accounts
