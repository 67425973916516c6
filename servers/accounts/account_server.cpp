#include "account_server.h"

#include <sys/resource.h>

#include <boost/asio/post.hpp>
#include <cstdio>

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

void metric(std::string& out, const char* name, const char* type, const char* help, double value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " ";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  out += buf;
  out += "\n";
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

AccountServer::AccountServer(ServerSettings settings)
    : settings_(std::move(settings)),
      io_(std::make_unique<boost::asio::io_context>(1)),
      store_(std::make_unique<SqliteAccountStore>(settings_.db, settings_.busy_timeout_ms)) {
  pool_ = std::make_unique<HashPool>(*io_, settings_.hash_threads, settings_.hash_queue,
                                     static_cast<int>(settings_.hash_nice));
  api_ = std::make_unique<AccountApi>(settings_.api, *store_, *pool_, stats_);
  // A throwaway store in memory cannot be shared with another connection: resets stay inline there.
  if (settings_.db != ":memory:") {
    resets_ = std::make_unique<ResetWorker>(*io_, settings_.db, settings_.busy_timeout_ms, settings_.api,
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
  OutboxMailer::Log log = settings_.log;
  if (!log) log = [](const std::string& line) { std::fprintf(stderr, "ringfire-accounts: %s\n", line.c_str()); };
  mailer_ = std::make_unique<OutboxMailer>(*io_, *store_, settings_.mail, std::move(log), [this] { schedule_flush(); });
}

AccountServer::~AccountServer() {
  // Sessions and queued completions live in the io_context: stop the hashers and the listeners,
  // then drop the context while everything its handlers point at still exists.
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
  schedule_maintenance();
  mailer_->start();
  return true;
}

void AccountServer::run() { io_->run(); }

void AccountServer::stop() {
  boost::asio::post(*io_, [this] {
    flush();
    io_->stop();
  });
}

void AccountServer::on_request(const ApiRequest& request, Reply send) {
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

void AccountServer::schedule_flush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  // Runs after the handlers already ready in this turn, so their writes share one commit.
  boost::asio::post(*io_, [this] { flush(); });
}

void AccountServer::flush() {
  flush_posted_ = false;
  bool ok = !store_->lost_batch();
  try {
    store_->commit();
    ++commits_;
  } catch (const StoreError&) {
    ok = false;
    ++commit_failures_;
  }
  auto held = std::move(held_);
  held_.clear();
  for (auto& [send, response] : held)
    send(ok ? std::move(response)
            : AccountApi::error(503, "store_unavailable", "the account store cannot be reached; try again"));
}

void AccountServer::schedule_maintenance() {
  maintenance_->expires_after(std::chrono::seconds(60));
  maintenance_->async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    try {
      api_->maintain();
    } catch (const StoreError&) {
      store_->rollback();
    }
    if (store_->in_batch()) schedule_flush();
    schedule_maintenance();
  });
}

std::string AccountServer::metrics_text() const {
  std::string out;
  const HttpStats& h = http_->stats();
  metric(out, "ringfire_accounts_requests_total", "counter", "API requests handled.", double(stats_.requests));
  metric(out, "ringfire_accounts_responses_2xx_total", "counter", "Successful answers.", double(stats_.status_2xx));
  metric(out, "ringfire_accounts_responses_4xx_total", "counter", "Refused requests.", double(stats_.status_4xx));
  metric(out, "ringfire_accounts_responses_5xx_total", "counter", "Failed requests.", double(stats_.status_5xx));
  metric(out, "ringfire_accounts_registrations_total", "counter", "Accounts created.", double(stats_.registrations));
  metric(out, "ringfire_accounts_logins_ok_total", "counter", "Successful logins.", double(stats_.logins_ok));
  metric(out, "ringfire_accounts_logins_failed_total", "counter", "Logins with a wrong name or password.",
         double(stats_.logins_failed));
  metric(out, "ringfire_accounts_logins_limited_total", "counter", "Logins refused by the failure limits.",
         double(stats_.logins_limited));
  metric(out, "ringfire_accounts_refreshes_total", "counter", "Sessions renewed by a refresh token.",
         double(stats_.refreshes));
  metric(out, "ringfire_accounts_refresh_reuses_total", "counter", "Spent refresh tokens shown again (logins ended).",
         double(stats_.refresh_reuses));
  metric(out, "ringfire_accounts_mail_delivered_total", "counter", "Outbox messages an SMTP server accepted.",
         double(mailer_->stats().delivered));
  metric(out, "ringfire_accounts_mail_failed_tries_total", "counter", "Deliveries that ended without acceptance.",
         double(mailer_->stats().failed_attempts));
  metric(out, "ringfire_accounts_updates_total", "counter", "Custom-data updates.", double(stats_.updates));
  metric(out, "ringfire_accounts_resets_requested_total", "counter", "Reset messages queued.",
         double(stats_.resets_requested));
  metric(out, "ringfire_accounts_hash_busy_total", "counter", "Requests refused with the hash queue full.",
         double(stats_.hash_busy));
  metric(out, "ringfire_accounts_hash_queued", "gauge", "Hash jobs waiting.", double(pool_->queued()));
  metric(out, "ringfire_accounts_bad_input_total", "counter", "Requests refused for their body.",
         double(stats_.bad_input));
  metric(out, "ringfire_accounts_connections", "gauge", "Open API connections.", double(h.open));
  metric(out, "ringfire_accounts_connections_total", "counter", "API connections accepted.", double(h.accepted));
  metric(out, "ringfire_accounts_connections_refused_total", "counter", "Connections over the limits.",
         double(h.refused));
  metric(out, "ringfire_accounts_connections_evicted_total", "counter",
         "Idle connections closed to make room for a new one.", double(h.evicted));
  metric(out, "ringfire_accounts_timeouts_total", "counter", "Connections closed for a slow request.",
         double(h.timed_out));
  metric(out, "ringfire_accounts_too_large_total", "counter", "Requests over the body or header limits.",
         double(h.too_large));
  metric(out, "ringfire_accounts_malformed_total", "counter", "Requests that were not HTTP.", double(h.malformed));
  metric(out, "ringfire_accounts_commits_total", "counter", "Store commits (each a batch of writes).",
         double(commits_));
  metric(out, "ringfire_accounts_commit_failures_total", "counter", "Store commits that failed.",
         double(commit_failures_));
  metric(out, "ringfire_accounts_cpu_seconds_total", "counter", "CPU time of the service process.", cpu_seconds());
  return out;
}

}  // namespace rf::accounts
