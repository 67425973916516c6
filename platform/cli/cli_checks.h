#pragma once
// The checks every executable's command line shares (the game, the servers, the load tools), on
// CLI11. Header-only and free of the engine, so servers may include it.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rf::cli {

// Plain decimal digits that fit 64 bits: CLI11 alone would read "-1" as a huge unsigned number,
// "010" as octal and 2^64 as 2^64-1.
inline CLI::Validator decimal() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        const bool ok = !v.empty() && ec == std::errc() && end == v.data() + v.size() && (v.size() == 1 || v[0] != '0');
        return ok ? "" : "expected a decimal number without leading zeros, got '" + v + "'";
      },
      "");
}

// Seconds in [0, max] (above 0 when `positive`); "nan" and "inf" are refused.
inline CLI::Validator seconds(double max, bool positive) {
  return CLI::Validator(
      [max, positive](std::string& v) -> std::string {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (!v.empty() && end == v.c_str() + v.size() && std::isfinite(d) && d >= 0 && d <= max && (!positive || d > 0))
          return "";
        char range[64];
        std::snprintf(range, sizeof range, "%s0, %g]", positive ? "(" : "[", max);
        return std::string("expected seconds in ") + range + ", got '" + v + "'";
      },
      "SECONDS");
}

// `what` names the value in --help (e.g. "ADDR").
inline CLI::Validator non_empty(const std::string& what = "") {
  return CLI::Validator([](std::string& v) -> std::string { return v.empty() ? "must not be empty" : ""; }, what);
}

// A whole-number setting in [min, max], written in plain decimal.
template <class T>
void number(CLI::App& app, const std::string& name, T& value, const std::string& help, uint64_t min, uint64_t max) {
  app.add_option("--" + name, value, help)->check(decimal())->check(CLI::Range(static_cast<T>(min), static_cast<T>(max)));
}

// CLI11 names a flag given a value without its dashes; say it the way the user typed it.
inline std::string parse_error_text(const CLI::ParseError& e) {
  std::string what = e.what();
  const std::string override_text = " was given a disallowed flag override";
  if (const auto at = what.find(override_text); at != std::string::npos && at + override_text.size() == what.size())
    what = "--" + what.substr(0, at) + " takes no value";
  return what + " (see --help)";
}

enum class [[nodiscard]] ParseOutcome { Run, Help, Version, Error };

// Parses a server's command line; on Error, `error` names the option and what was wrong.
inline ParseOutcome parse_command_line(CLI::App& app, int argc, const char* const* argv, std::string& error) {
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return ParseOutcome::Help;
  } catch (const CLI::CallForVersion&) {
    return ParseOutcome::Version;
  } catch (const CLI::ParseError& e) {
    error = parse_error_text(e);
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace rf::cli
