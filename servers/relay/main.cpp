// ringfire-relay: serves rooms over UDP until SIGINT or SIGTERM.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "enet_relay_server.h"
#include "metrics_server.h"
#include "platform/cli/stop_signals.h"
#include "platform/cli/version_flag.h"
#include "relay_options.h"
#include "service_notify.h"

namespace {

bool stop_requested(int fd, rf::relay::RelayLog& log) {
  const int signal = rf::cli::take_stop_signal(fd);
  if (signal != 0) log.status("signal ", signal, " received, stopping");
  return signal != 0;
}

}  // namespace

int main(int argc, char** argv) {
  rf::relay::ServerSettings settings;
  std::string error;
  switch (rf::relay::parse_relay_options(argc, argv, settings, error)) {
    case rf::relay::OptionsResult::Help: std::fputs(rf::relay::relay_help_text().c_str(), stdout); return 0;
    case rf::relay::OptionsResult::Version: std::puts(rf::cli::version_line("ringfire-relay").c_str()); return 0;
    case rf::relay::OptionsResult::Error: std::fprintf(stderr, "ringfire-relay: %s\n", error.c_str()); return 2;
    case rf::relay::OptionsResult::Run: break;
  }
  // Before any thread starts, so that every thread has the signals blocked.
  const int signals = rf::cli::stop_signal_fd();
  rf::relay::RelayLog log(stderr, settings.log_level, settings.verbose);
  rf::relay::EnetRelayServer server(settings, log);
  if (!server.start(error)) {
    log.error(error);
    return 1;
  }
  std::optional<rf::relay::MetricsServer> metrics;
  if (settings.metrics_port != 0) {
    rf::relay::MetricsSettings m;
    m.bind = settings.metrics_bind;
    m.deadline_ms = settings.metrics_idle_timeout_ms;
    m.port = settings.metrics_port;
    m.max_connections = settings.max_metrics_connections;
    m.backlog = settings.metrics_backlog;
    metrics.emplace(m, server.stats(), log, &server.loop_turn_seconds());
    if (!metrics->start(error)) {
      log.error(error);
      return 1;
    }
  }
  rf::server::notify_ready();
  server.run([&] {
    if (!stop_requested(signals, log)) return false;
    rf::server::notify_stopping();
    return true;
  });
  if (metrics) metrics->stop();
  if (signals >= 0) close(signals);
  return 0;
}
