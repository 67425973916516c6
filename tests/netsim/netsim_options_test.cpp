// ringfire-netsim's command line: ports, the order in which conditions apply, and refusals.
#include <gtest/gtest.h>

#include "netsim_options.h"

namespace rf::netsim {
namespace {

// Runs argument lists through parse_netsim_options and checks the settings or the error text that
// come back. The helper puts the program name in front, as a real argv has it, so tests list only
// the options. The settings and the error are filled through references, and the returned
// OptionsResult tells which of the two to read.
OptionsResult parse(std::vector<std::string> args, NetsimSettings& s, std::string& error) {
  args.insert(args.begin(), "ringfire-netsim");
  std::vector<const char*> argv;
  // The pointers borrow from the strings in args, so args must not change from here until the
  // parser returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_netsim_options(static_cast<int>(argv.size()), argv.data(), s, error);
}

TEST(NetsimOptions, ConditionsApplyFromBothDirectionsToOneDirectionToOnePort) {
  NetsimSettings s;
  std::string error;
  ASSERT_EQ(parse({"--relay", "127.0.0.1:7770", "--listen-ports", "7001,7002,7003", "--delay-ms", "50",
                   "--jitter-ms", "10", "--down-delay-ms", "60", "--loss", "0.02", "--outage", "10+2",
                   "--port-set", "7002:delay-ms=120,up-loss=0.1,down-outage=30+1", "--seed", "5"},
                  s, error),
            OptionsResult::Run)
      << error;
  EXPECT_EQ(s.relay_host, "127.0.0.1");
  EXPECT_EQ(s.relay_port, 7770);
  EXPECT_EQ(s.seed, 5u);
  ASSERT_EQ(s.ports.size(), 3u);
  EXPECT_EQ(s.ports[0].port, 7001);
  EXPECT_EQ(s.ports[0].up.delay_ms, 50u);
  EXPECT_EQ(s.ports[0].down.delay_ms, 60u);
  EXPECT_EQ(s.ports[0].up.jitter_ms, 10u);
  EXPECT_DOUBLE_EQ(s.ports[0].up.loss, 0.02);
  EXPECT_EQ(s.ports[0].down.outages.size(), 1u);
  // The port's own settings win over every global one, its down-prefixed ones only downward.
  EXPECT_EQ(s.ports[1].up.delay_ms, 120u);
  // The port's plain delay-ms covers both directions and beats even the global --down-delay-ms of
  // 60: port scope outranks direction.
  EXPECT_EQ(s.ports[1].down.delay_ms, 120u);
  EXPECT_DOUBLE_EQ(s.ports[1].up.loss, 0.1);
  // up-loss touches only the upward side, so downward keeps the global 0.02.
  EXPECT_DOUBLE_EQ(s.ports[1].down.loss, 0.02);
  EXPECT_EQ(s.ports[1].up.outages.size(), 1u);
  // Outages accumulate instead of replacing: the global 10+2 applies both ways and down-outage
  // adds 30+1, giving two down and one up.
  EXPECT_EQ(s.ports[1].down.outages.size(), 2u);
  EXPECT_EQ(s.ports[2].up.delay_ms, 50u);
}

TEST(NetsimOptions, ACountOfPortsFromABase) {
  NetsimSettings s;
  std::string error;
  ASSERT_EQ(parse({"--listen-base", "7100", "--clients", "3"}, s, error), OptionsResult::Run) << error;
  ASSERT_EQ(s.ports.size(), 3u);
  // Ports count up from the base, which is the first of them: 7100, 7101, 7102.
  EXPECT_EQ(s.ports[2].port, 7102);
}

TEST(NetsimOptions, BadCommandLinesAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each row pairs a command line with a fragment its error must contain, so the rest of the
  // wording is free to change. Where one option depends on another, the fragment names the missing
  // one: --clients alone must mention --listen-base.
  const Case cases[] = {
      {{}, "no listening port"},
      {{"--listen-ports", "7001", "--relay", "nowhere"}, "HOST:PORT"},
      {{"--listen-ports", "7001,x"}, "not a port"},
      {{"--listen-ports", "7001,7001"}, "listed twice"},
      {{"--listen-ports", "7001", "--loss", "2"}, "loss"},
      {{"--listen-ports", "7001", "--port-set", "7002:loss=0.1"}, "not a listening port"},
      {{"--listen-ports", "7001", "--port-set", "7001:loss"}, "KEY=VALUE"},
      {{"--listen-ports", "7001", "--port-set", "7001:speed=3"}, "unknown setting"},
      {{"--listen-ports", "7001", "--up-outage", "soon"}, "outage"},
      {{"--clients", "2"}, "--listen-base"},
      {{"--listen-ports", "7001", "--delay"}, "delay"},
  };
  for (const Case& k : cases) {
    // Fresh settings for each row keep ports accepted in one case from affecting the next.
    NetsimSettings s;
    std::string error;
    EXPECT_EQ(parse(k.args, s, error), OptionsResult::Error) << k.says;
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
  }
}

TEST(NetsimOptions, HelpListsEveryConditionForEveryScope) {
  const std::string help = netsim_help_text();
  // The names come from condition_keys(), so a condition added there must appear in the help in
  // all three forms or this fails.
  for (const ConditionKey& key : condition_keys())
    for (const char* prefix : {"--", "--up-", "--down-"})
      EXPECT_NE(help.find(prefix + std::string(key.name)), std::string::npos) << prefix << key.name;
  EXPECT_NE(help.find("--port-set"), std::string::npos);
  EXPECT_NE(help.find("--listen-ports"), std::string::npos);
}

}  // namespace
}  // namespace rf::netsim
