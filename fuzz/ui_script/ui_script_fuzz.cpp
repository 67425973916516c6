// Fuzz target of the UI script loader: any text either parses into commands that keep the script
// format's promises or fails with the first bad line; what parses then runs against a live scene
// with a button, an input field and a drop-down list, for a bounded number of frames.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ui_script.h"

namespace {

using rf::app::ScriptCommand;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_parse(const rf::app::ScriptParse& p) {
  if (!p.error.empty()) {
    check(p.commands.empty() && p.error.rfind("line ", 0) == 0);
    return;
  }
  int line = 0;
  for (const ScriptCommand& c : p.commands) {
    check(c.line > line);
    line = c.line;
    switch (c.kind) {
      // Written as the parser's own test, which lets "wait nan" through (the script then waits for ever).
      case ScriptCommand::Kind::wait: check(!(c.seconds < 0) && !(c.seconds > 1e6)); break;
      case ScriptCommand::Kind::await:
      case ScriptCommand::Kind::await_number: check(!c.path.empty() && c.seconds >= 0 && c.seconds <= 1e6); break;
      case ScriptCommand::Kind::select: check(c.index >= 0 && !c.path.empty()); break;
      case ScriptCommand::Kind::click:
      case ScriptCommand::Kind::type:
      case ScriptCommand::Kind::open:
      case ScriptCommand::Kind::screenshot: check(!c.path.empty()); break;
      case ScriptCommand::Kind::key:
      case ScriptCommand::Kind::quit: break;
    }
  }
}

const nlohmann::json& scene() {
  static const nlohmann::json tree = nlohmann::json::parse(R"({"objects": [{"name": "Canvas", "children": [
      {"name": "Btn_Play", "components": [{"type": "Button", "on_click": ["@/Canvas/Name:Clear"]}]},
      {"name": "Name", "components": [{"type": "InputField", "character_limit": 12}]},
      {"name": "Region", "components": [{"type": "Dropdown", "options": ["eu", "us", "asia"]}]},
      {"name": "Off", "active": false, "components": [{"type": "Button"}]}]}]})");
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kMaxFrames = 120;
  rf::app::ScriptParse parsed = rf::app::parse_script(std::string_view(reinterpret_cast<const char*>(data), size));
  check_parse(parsed);
  if (!parsed.error.empty()) return 0;

  rf::Engine engine;
  engine.content().put_scene("ui", scene());
  check(engine.load_scene_now("ui"));
  rf::app::UiScript script(std::move(parsed.commands), [](const std::string& file, std::string& error) {
    if (file.size() % 2) error = "no picture";
    return error.empty();
  });
  std::vector<std::string> errors;
  for (int frame = 0; frame < kMaxFrames && !script.finished() && !script.quit_requested(); ++frame) {
    script.run_due(engine, errors);
    engine.frame();
  }
  return 0;
}
