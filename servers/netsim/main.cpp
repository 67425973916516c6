// ringfire-netsim: forwards between clients and a relay under simulated network conditions until
// SIGINT, SIGTERM or --duration-s, then prints what it did.
#include <unistd.h>

#include <cstdio>

#include "link_conditions.h"
#include "netsim_options.h"
#include "netsim_proxy.h"
#include "platform/cli/log_writer.h"
#include "platform/cli/stop_signals.h"
#include "platform/cli/version_flag.h"

int main(int argc, char** argv) {
  rf::netsim::NetsimSettings settings;
  std::string error;
  switch (rf::netsim::parse_netsim_options(argc, argv, settings, error)) {
    case rf::netsim::OptionsResult::Help: std::fputs(rf::netsim::netsim_help_text().c_str(), stdout); return 0;
    case rf::netsim::OptionsResult::Version: std::puts(rf::cli::version_line("ringfire-netsim").c_str()); return 0;
    case rf::netsim::OptionsResult::Error: std::fprintf(stderr, "ringfire-netsim: %s\n", error.c_str()); return 2;
    case rf::netsim::OptionsResult::Run: break;
  }
  const rf::cli::LogWriter log(stderr, "ringfire-netsim", settings.log_level);
  const int signals = rf::cli::stop_signal_fd();
  rf::netsim::NetsimProxy proxy(settings);
  if (!proxy.start(error)) {
    log.write(rf::cli::LogLevel::error, error);
    return 1;
  }
  log.write(rf::cli::LogLevel::info, std::to_string(proxy.ports().size()) + " client ports on " + settings.bind +
                                         ", relay at " + settings.relay_host + ":" + std::to_string(settings.relay_port));
  const std::vector<uint16_t> ports = proxy.ports();
  for (size_t i = 0; i < ports.size(); ++i) {
    std::printf("netsim: client %zu on %s:%u -> %s:%u\n", i + 1, settings.bind.c_str(), ports[i],
                settings.relay_host.c_str(), settings.relay_port);
    std::printf("  up   %s\n  down %s\n", rf::netsim::describe(settings.ports[i].up).c_str(),
                rf::netsim::describe(settings.ports[i].down).c_str());
  }
  std::fflush(stdout);
  proxy.run([&] { return rf::cli::take_stop_signal(signals) != 0; },
            [](const std::string& text) {
              std::fputs(text.c_str(), stdout);
              std::fflush(stdout);
            });
  log.write(rf::cli::LogLevel::info, "stopped");
  std::fputs(rf::netsim::NetsimProxy::report(proxy.stats(), proxy.elapsed_s()).c_str(), stdout);
  if (signals >= 0) close(signals);
  return 0;
}
