#pragma once
// UI automation scripts: one command a line, run against the live scene between frames.
//   wait S              later commands wait S seconds of unscaled time
//   await PATH S        later commands wait until the object at PATH shows (it and its parents
//                       active), at most S seconds of unscaled time; past that the script reports
//                       it and goes on
//   await-number PATH N S
//                       later commands wait until the text label at PATH shows a number of at
//                       least N (a score, a count), at most S seconds of unscaled time; past that
//                       the script reports it and goes on
//   click PATH          click the button at PATH ("Canvas/Panel/Btn_Play")
//   type PATH TEXT      put TEXT into the input field at PATH (the rest of the line)
//   open PATH           open the drop-down list at PATH (its options show over everything)
//   select PATH INDEX   pick option INDEX of the drop-down list at PATH (an open list closes)
//   key NAME            tap a key by its name ("Alpha1", "Space")
//   screenshot FILE     save a picture of the current frame
//   quit                stop the game
// Blank lines and lines starting with '#' are ignored.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"

namespace rf::app {

constexpr double kMaxWaitSeconds = 1e6;
constexpr size_t kMaxScriptBytes = 1u << 20;  // a script is typed by hand; more is a wrong file

struct ScriptCommand {
  enum class Kind { wait, await, await_number, click, type, open, select, key, screenshot, quit };
  Kind kind = Kind::quit;
  int line = 0;
  double seconds = 0;
  std::string path, text;
  int index = 0;
  double at_least = 0;  // await-number: the least number the label must show
  KeyCode key = KeyCode::None;
};

struct ScriptParse {
  std::vector<ScriptCommand> commands;
  std::string error;  // "line N: ..." for the first bad line
};

ScriptParse parse_script(std::string_view text);
// Reads and parses a script file; false with `error` ("FILE: why") when it is missing, a
// directory or anything but a regular file, larger than `max_bytes` or has a bad line.
[[nodiscard]] bool load_script(const std::string& file, std::vector<ScriptCommand>& out, std::string& error,
                 size_t max_bytes = kMaxScriptBytes);

class UiScript {
 public:
  using Screenshot = std::function<bool(const std::string& file, std::string& error)>;

  UiScript(std::vector<ScriptCommand> commands, Screenshot screenshot);
  // Runs every command whose time has come. Failures are reported on `errors` and the script goes on.
  void run_due(Engine& engine, std::vector<std::string>& errors);
  bool quit_requested() const { return quit_; }
  bool finished() const { return next_ >= commands_.size(); }

 private:
  bool run(Engine& engine, const ScriptCommand& c, std::string& error);
  // False while an `await` or `await-number` holds the script; reports one that timed out.
  bool awaited(Engine& engine, std::vector<std::string>& errors);
  bool await_met(Engine& engine, const ScriptCommand& c) const;

  std::vector<ScriptCommand> commands_;
  Screenshot screenshot_;
  size_t next_ = 0;
  double resume_at_ = 0;
  const ScriptCommand* awaiting_ = nullptr;  // the `await` holding the script, if any
  double await_until_ = 0;
  bool quit_ = false;
};

}  // namespace rf::app
