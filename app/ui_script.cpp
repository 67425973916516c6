#include "ui_script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "platform/engine/bounded_file.h"
#include "platform/engine/ui_controls.h"

namespace rf::app {
namespace {

// Returns a view into the caller's text, which must outlive it. Dropping '\r' lets files with
// Windows line ends parse.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first word.
std::string_view take_word(std::string_view& rest) {
  // Trimmed before and after the split, so an empty rest means that no argument is left. With a
  // single word left, find_first_of gives npos and the word is everything.
  rest = trim(rest);
  const size_t sp = rest.find_first_of(" \t");
  std::string_view w = rest.substr(0, sp);
  rest = sp == std::string_view::npos ? std::string_view{} : trim(rest.substr(sp));
  return w;
}

// A finite number within [lo, hi], the whole word.
bool parse_number(std::string_view word, double& out, double lo, double hi) {
  const std::string n(word);
  char* end = nullptr;
  out = std::strtod(n.c_str(), &end);
  return !n.empty() && end == n.c_str() + n.size() && std::isfinite(out) && out >= lo && out <= hi;
}

// The number a label shows, when its whole text is one.
bool shown_number(const TextLabel& label, double& out) {
  return parse_number(trim(label.text), out, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

std::string parse_line(std::string_view line, ScriptCommand& c) {
  std::string_view rest = line;
  const std::string_view verb = take_word(rest);
  using K = ScriptCommand::Kind;
  auto need_end = [&](const char* usage) -> std::string { return rest.empty() ? "" : std::string("extra text; usage: ") + usage; };
  if (verb == "wait") {
    const std::string n(take_word(rest));
    char* end = nullptr;
    c.seconds = std::strtod(n.c_str(), &end);
    if (n.empty() || end != n.c_str() + n.size() || !std::isfinite(c.seconds) || c.seconds < 0 || c.seconds > kMaxWaitSeconds)
      return "usage: wait SECONDS (0 to 1e6)";
    c.kind = K::wait;
    return need_end("wait SECONDS");
  }
  if (verb == "await") {
    c.kind = K::await;
    c.path = take_word(rest);
    const std::string n(take_word(rest));
    char* end = nullptr;
    c.seconds = std::strtod(n.c_str(), &end);
    if (c.path.empty() || n.empty() || end != n.c_str() + n.size() || !std::isfinite(c.seconds) || c.seconds < 0 ||
        c.seconds > kMaxWaitSeconds)
      return "usage: await PATH SECONDS (0 to 1e6)";
    return need_end("await PATH SECONDS");
  }
  if (verb == "await-number") {
    c.kind = K::await_number;
    c.path = take_word(rest);
    if (!parse_number(take_word(rest), c.at_least, -1e15, 1e15) ||
        !parse_number(take_word(rest), c.seconds, 0, kMaxWaitSeconds) || c.path.empty())
      return "usage: await-number PATH NUMBER SECONDS (0 to 1e6)";
    return need_end("await-number PATH NUMBER SECONDS");
  }
  if (verb == "click") {
    c.kind = K::click;
    c.path = take_word(rest);
    if (c.path.empty()) return "usage: click PATH";
    return need_end("click PATH");
  }
  if (verb == "type") {
    c.kind = K::type;
    c.path = take_word(rest);
    if (c.path.empty()) return "usage: type PATH TEXT";
    c.text = std::string(rest);
    return "";
  }
  if (verb == "open") {
    c.kind = K::open;
    c.path = take_word(rest);
    if (c.path.empty()) return "usage: open PATH";
    return need_end("open PATH");
  }
  if (verb == "select") {
    c.kind = K::select;
    c.path = take_word(rest);
    const std::string_view n = take_word(rest);
    auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), c.index);
    if (c.path.empty() || n.empty() || ec != std::errc() || p != n.data() + n.size() || c.index < 0)
      return "usage: select PATH INDEX";
    return need_end("select PATH INDEX");
  }
  if (verb == "key") {
    c.kind = K::key;
    const std::string_view name = take_word(rest);
    auto k = key_from_name(name);
    if (!k) return "unknown key name '" + std::string(name) + "'";
    c.key = *k;
    return need_end("key NAME");
  }
  if (verb == "screenshot") {
    c.kind = K::screenshot;
    c.path = std::string(rest);
    if (c.path.empty()) return "usage: screenshot FILE";
    return "";
  }
  if (verb == "quit") {
    c.kind = K::quit;
    return need_end("quit");
  }
  return "unknown command '" + std::string(verb) + "'";
}

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

ScriptParse parse_script(std::string_view text) {
  ScriptParse out;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and comments are skipped, so the number matches the one in an
    // editor.
    ++number;
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    ScriptCommand c;
    c.line = number;
    if (std::string err = parse_line(t, c); !err.empty()) {
      out.error = "line " + std::to_string(number) + ": " + err + " (\"" + std::string(t) + "\")";
      // Drops the good commands before the bad line, so half a script cannot be run.
      out.commands.clear();
      return out;
    }
    out.commands.push_back(std::move(c));
  }
  return out;
}

bool load_script(const std::string& file, std::vector<ScriptCommand>& out, std::string& error, size_t max_bytes) {
  std::string text;
  if (!read_bounded_file(file, max_bytes, text, error)) {
    error = "cannot read script " + error;
    return false;
  }
  ScriptParse p = parse_script(text);
  if (!p.error.empty()) {
    error = file + ": " + p.error;
    return false;
  }
  // Assigned only on success; a failed load leaves the caller's list as it was.
  out = std::move(p.commands);
  return true;
}

UiScript::UiScript(std::vector<ScriptCommand> commands, Screenshot screenshot)
    : commands_(std::move(commands)), screenshot_(std::move(screenshot)) {}

void UiScript::run_due(Engine& engine, std::vector<std::string>& errors) {
  while (!quit_ && next_ < commands_.size() && engine.clock().unscaled_time() + 1e-9 >= resume_at_ &&
         awaited(engine, errors)) {
    const ScriptCommand& c = commands_[next_++];
    std::string error;
    if (!run(engine, c, error)) errors.push_back("script line " + std::to_string(c.line) + ": " + error);
  }
}

bool UiScript::await_met(Engine& engine, const ScriptCommand& c) const {
  const SceneObject* o = engine.find(c.path);
  if (!o || !o->active()) return false;
  if (c.kind != ScriptCommand::Kind::await_number) return true;
  const TextLabel* label = o->get<TextLabel>();
  double shown = 0;
  return label && shown_number(*label, shown) && shown >= c.at_least;
}

bool UiScript::awaited(Engine& engine, std::vector<std::string>& errors) {
  if (!awaiting_) return true;
  if (await_met(engine, *awaiting_)) {
    awaiting_ = nullptr;
    return true;
  }
  if (engine.clock().unscaled_time() + 1e-9 < await_until_) return false;
  const std::string what = awaiting_->kind == ScriptCommand::Kind::await_number
                               ? "\" did not show a number of at least " + number_text(awaiting_->at_least)
                               : "\" did not show";
  errors.push_back("script line " + std::to_string(awaiting_->line) + ": \"" + awaiting_->path + what +
                   " within " + std::to_string(awaiting_->seconds) + " s");
  awaiting_ = nullptr;
  return true;
}

bool UiScript::run(Engine& engine, const ScriptCommand& c, std::string& error) {
  using K = ScriptCommand::Kind;
  auto find = [&](auto* tag) -> decltype(tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    SceneObject* o = engine.find(c.path);
    if (!o) {
      error = "no object at \"" + c.path + "\"";
      return nullptr;
    }
    T* t = o->get<T>();
    if (!t) error = "\"" + c.path + "\" has no such control";
    return t;
  };
  switch (c.kind) {
    case K::wait: resume_at_ = engine.clock().unscaled_time() + c.seconds; return true;
    case K::await:
    case K::await_number:
      await_until_ = engine.clock().unscaled_time() + c.seconds;
      awaiting_ = &c;
      return true;
    case K::click: {
      Button* b = find(static_cast<Button*>(nullptr));
      if (!b) return false;
      if (!b->click()) error = "button \"" + c.path + "\" is not clickable now";
      return error.empty();
    }
    case K::type: {
      InputField* f = find(static_cast<InputField*>(nullptr));
      if (f) f->submit(c.text);
      return f != nullptr;
    }
    case K::open: {
      Dropdown* d = find(static_cast<Dropdown*>(nullptr));
      if (!d) return false;
      d->open();
      if (!d->expanded()) error = "\"" + c.path + "\" has no options to show";
      return error.empty();
    }
    case K::select: {
      Dropdown* d = find(static_cast<Dropdown*>(nullptr));
      if (!d) return false;
      if (!d->pick(c.index)) error = "option " + std::to_string(c.index) + " is out of range";
      return error.empty();
    }
    case K::key: engine.input().tap_key(c.key); return true;
    case K::screenshot:
      if (!screenshot_) {
        error = "screenshots need a renderer";
        return false;
      }
      return screenshot_(c.path, error);
    case K::quit: quit_ = true; return true;
  }
  return true;
}

}  // namespace rf::app
