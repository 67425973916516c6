// ringfire: the game executable.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/game_app.h"
#include "platform/cli/version_flag.h"
#include "platform/render/render_settings.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const rf::app::ParseResult parsed = rf::app::parse_options(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "ringfire: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.version) {
    std::puts(rf::cli::version_line("ringfire").c_str());
    return 0;
  }
  if (parsed.options.help) {
    std::fputs(rf::app::usage().c_str(), stdout);
    std::fputs(rf::render::render_limits_help().c_str(), stdout);
    return 0;
  }
  return rf::app::run_game(parsed.options);
}
