// ringfire-accounts: parses the command line, opens the store and serves until SIGINT or SIGTERM.
#include <boost/asio/signal_set.hpp>
#include <cstdio>

#include "account_options.h"
#include "account_server.h"
#include "platform/cli/log_writer.h"
#include "platform/cli/version_flag.h"
#include "service_notify.h"

int main(int argc, char** argv) {
  rf::accounts::ServerSettings settings;
  std::string error;
  switch (rf::accounts::parse_account_options(argc, argv, settings, error)) {
    case rf::accounts::OptionsResult::Help: std::fputs(rf::accounts::account_help_text().c_str(), stdout); return 0;
    case rf::accounts::OptionsResult::Version: std::puts(rf::cli::version_line("ringfire-accounts").c_str()); return 0;
    case rf::accounts::OptionsResult::Error: std::fprintf(stderr, "ringfire-accounts: %s\n", error.c_str()); return 2;
    case rf::accounts::OptionsResult::Run: break;
  }
  const rf::cli::LogWriter log(stderr, "ringfire-accounts", settings.log_level);
  try {
    rf::accounts::AccountServer server(settings);
    if (!server.start(error)) {
      log.write(rf::cli::LogLevel::error, error);
      return 1;
    }
    boost::asio::signal_set signals(server.io(), SIGINT, SIGTERM);
    signals.async_wait([&server](const boost::system::error_code&, int) {
      rf::server::notify_stopping();
      server.stop();
    });
    // For scripts that start the service on port 0: the port, on standard output.
    std::printf("ringfire-accounts: listening on %s:%u\n", settings.bind.c_str(), unsigned(server.port()));
    if (server.metrics_port())
      std::printf("ringfire-accounts: metrics on %s:%u\n", settings.metrics_bind.c_str(), unsigned(server.metrics_port()));
    std::fflush(stdout);
    rf::server::notify_ready();
    server.run();
  } catch (const std::exception& e) {
    log.write(rf::cli::LogLevel::error, e.what());
    return 1;
  }
  return 0;
}
