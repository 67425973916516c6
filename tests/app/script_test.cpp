// UI scripts: parsing with line-numbered errors, and commands driving the live scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/ui_script.h"
#include "platform/engine/ui_controls.h"

namespace rf::app {
namespace {

TEST(Script, ParsesEveryCommandAndNamesTheBadLine) {
  auto p = parse_script("# start\nwait 1.5\nclick Canvas/Play\ntype Canvas/Name 敌人 007\nselect Canvas/Region 2\nkey Alpha1\n\nscreenshot shot.png\nquit\n");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.commands.size(), 7u);
  EXPECT_DOUBLE_EQ(p.commands[0].seconds, 1.5);
  EXPECT_EQ(p.commands[2].text, "敌人 007");
  EXPECT_EQ(p.commands[3].index, 2);
  EXPECT_EQ(p.commands[4].key, KeyCode::Alpha1);
  EXPECT_EQ(p.commands[5].path, "shot.png");
  const std::pair<const char*, const char*> bad[] = {
      {"wait\n", "line 1"},           {"wait 1\nwait x\n", "line 2"}, {"click\n", "usage: click PATH"},
      {"select A -1\n", "line 1"},    {"key NoKey\n", "unknown key name"}, {"jump A\n", "unknown command 'jump'"},
      {"quit now\n", "extra text"},   {"click A B\n", "extra text"},
      {"wait nan\n", "line 1"},       {"wait -nan\n", "line 1"},     {"wait inf\n", "line 1"},
      {"wait -0.5\n", "line 1"},      {"wait 1e7\n", "line 1"},     {"open\n", "usage: open PATH"},
      {"open A B\n", "extra text"}};
  for (auto [text, expect] : bad) {
    auto r = parse_script(text);
    EXPECT_NE(r.error.find(expect), std::string::npos) << text << " -> " << r.error;
    EXPECT_TRUE(r.commands.empty());
  }
}

TEST(Script, LoadingRefusesDirectoriesEndlessAndOversizedFiles) {
  std::vector<ScriptCommand> commands;
  std::string error;
  const std::string dir = ::testing::TempDir();
  EXPECT_FALSE(load_script(dir, commands, error));
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
  EXPECT_FALSE(load_script("/dev/zero", commands, error));  // would grow without end if read whole
  EXPECT_NE(error.find("is a character device, not a regular file"), std::string::npos) << error;
  const std::string file = dir + "/rf_script_test.txt";
  { std::ofstream(file) << "wait 1\nquit\n"; }
  ASSERT_TRUE(load_script(file, commands, error)) << error;
  EXPECT_EQ(commands.size(), 2u);
  EXPECT_FALSE(load_script(file, commands, error, 8));
  EXPECT_NE(error.find("larger than 8 bytes"), std::string::npos) << error;
  std::remove(file.c_str());
}

TEST(Script, CommandsWaitOnUnscaledTimeAndReportFailures) {
  // With half-second steps, `wait 1` ends after exactly two frames, so both sides of that moment
  // can be checked.
  Engine e{EngineConfig{.step = 0.5}};
  SceneObject* canvas = e.create_object("Canvas");
  auto* play = e.create_object("Play", &canvas->transform())->add<Button>();
  int clicks = 0;
  play->add_listener([&] { ++clicks; });
  auto* name = e.create_object("Name", &canvas->transform())->add<InputField>();
  auto parsed = parse_script("click Canvas/Play\nwait 1\nclick Canvas/Play\ntype Canvas/Name Bob\nclick Canvas/Missing\nquit\n");
  UiScript script(parsed.commands, {});
  std::vector<std::string> errors;
  e.clock().set_time_scale(0);  // a paused game still runs its script
  script.run_due(e, errors);
  EXPECT_EQ(clicks, 1);
  e.frame();
  script.run_due(e, errors);
  EXPECT_EQ(clicks, 1);
  e.frame();
  // Two frames make the full second, and this one call runs everything left. The click on the
  // missing object is reported and skipped over, so `quit` is still reached.
  script.run_due(e, errors);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(name->text(), "Bob");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("script line 5"), std::string::npos);
  EXPECT_TRUE(script.quit_requested());
}

// A list opened by a script shows its options until a pick closes it; a list with nothing to show
// stays shut and the script says so.
TEST(Script, OpenShowsAListsOptionsAndSelectPicksOneAndClosesIt) {
  Engine e;
  auto* list = e.create_object("Region")->add<Dropdown>();
  list->options = {"eu", "us", "jp"};
  e.create_object("Empty")->add<Dropdown>();
  int changes = 0;
  list->listeners.push_back([&](Dropdown&) { ++changes; });
  auto parsed = parse_script("open Region\nselect Region 2\nopen Empty\nselect Region 7\n");
  ASSERT_EQ(parsed.error, "");
  std::vector<ScriptCommand> first(parsed.commands.begin(), parsed.commands.begin() + 1);
  UiScript opening(first, {});
  std::vector<std::string> errors;
  opening.run_due(e, errors);
  EXPECT_TRUE(list->expanded());
  UiScript rest(std::vector<ScriptCommand>(parsed.commands.begin() + 1, parsed.commands.end()), {});
  rest.run_due(e, errors);
  EXPECT_FALSE(list->expanded());
  EXPECT_EQ(list->value(), 2);
  EXPECT_EQ(list->caption, "jp");
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("no options"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("out of range"), std::string::npos) << errors[1];
}

TEST(Script, AwaitHoldsLaterCommandsUntilTheObjectShowsOrItsTimeRunsOut) {
  const std::pair<const char*, const char*> bad[] = {
      {"await\n", "usage: await PATH SECONDS"}, {"await A\n", "usage: await"}, {"await A x\n", "usage: await"},
      {"await A -1\n", "usage: await"},         {"await A 1 B\n", "extra text"}};
  for (auto [text, expect] : bad)
    EXPECT_NE(parse_script(text).error.find(expect), std::string::npos) << text;

  Engine e{EngineConfig{.step = 0.5}};
  SceneObject* panel = e.create_object("Panel");
  panel->set_active(false);
  auto* ok = e.create_object("Ok", &panel->transform())->add<Button>();
  int clicks = 0;
  ok->add_listener([&] { ++clicks; });
  // The first await is met when the panel shows; the second never is, and gives up after 1 s.
  auto parsed = parse_script("await Panel 10\nclick Panel/Ok\nawait Nowhere 1\nclick Panel/Ok\n");
  ASSERT_EQ(parsed.error, "");
  UiScript script(parsed.commands, {});
  std::vector<std::string> errors;
  for (int i = 0; i < 6; ++i) {
    script.run_due(e, errors);
    e.frame();
  }
  EXPECT_EQ(clicks, 0) << "held while the panel is hidden";
  panel->set_active(true);
  script.run_due(e, errors);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(errors.empty());
  e.frame();
  script.run_due(e, errors);
  EXPECT_EQ(clicks, 1) << "held by the second await";
  e.frame();
  e.frame();
  script.run_due(e, errors);
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("script line 3: \"Nowhere\" did not show within"), std::string::npos) << errors[0];
  EXPECT_TRUE(script.finished());
}

// A score or a count to wait for: only the label's whole text read as a number counts, and an
// object that is hidden does not show one.
TEST(Script, AwaitNumberHoldsLaterCommandsUntilTheLabelShowsEnough) {
  const std::pair<const char*, const char*> bad[] = {
      {"await-number A 5\n", "usage: await-number PATH NUMBER SECONDS"}, {"await-number A x 5\n", "usage"},
      {"await-number A 5 -1\n", "usage"}, {"await-number A nan 5\n", "usage"}, {"await-number A 5 1 B\n", "extra text"}};
  for (auto [text, expect] : bad)
    EXPECT_NE(parse_script(text).error.find(expect), std::string::npos) << text;

  Engine e{EngineConfig{.step = 0.5}};
  auto* score = e.create_object("Score")->add<TextLabel>();
  auto* ok = e.create_object("Ok")->add<Button>();
  int clicks = 0;
  ok->add_listener([&] { ++clicks; });
  auto parsed = parse_script("await-number Score 10 30\nclick Ok\nawait-number Score 100 1\nclick Ok\n");
  ASSERT_EQ(parsed.error, "");
  UiScript script(parsed.commands, {});
  std::vector<std::string> errors;
  struct Shown {
    const char* text;
    bool active;
    int clicks;  // after the script has looked
  };
  const Shown steps[] = {{"", true, 0},    {"9", true, 0},   {"10G", true, 0},  {"1 0", true, 0},
                         {"12", false, 0}, {" 12 ", true, 1}, {"99", true, 1},
                         {"500", true, 2}};
  for (const Shown& s : steps) {
    score->text = s.text;
    score->object().set_active(s.active);
    e.frame();
    script.run_due(e, errors);
    EXPECT_EQ(clicks, s.clicks) << "\"" << s.text << "\"" << (s.active ? "" : " hidden");
  }
  EXPECT_TRUE(errors.empty());
  // One for more than the label ever shows gives up after its time, says so, and the script goes on.
  auto more = parse_script("await-number Score 1000 1\nclick Ok\n");
  UiScript waiting(more.commands, {});
  for (int i = 0; i < 4; ++i) {
    waiting.run_due(e, errors);
    e.frame();
  }
  EXPECT_EQ(clicks, 3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("script line 1: \"Score\" did not show a number of at least 1000 within"), std::string::npos)
      << errors[0];
}

}  // namespace
}  // namespace rf::app
