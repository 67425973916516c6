#include "ui_controls.h"

#include <algorithm>

namespace rf {

bool Button::click() {
  if (!interactable || !active_and_enabled()) return false;
  // Copies: a listener may change the list (a shop rebuild replaces buttons).
  auto fns = listeners;
  for (auto& fn : fns) fn();
  auto acts = actions;
  for (auto& a : acts) {
    SceneObject* target = a.target.get();
    if (!target) continue;
    for (auto& b : target->behaviours())
      if (b->run_action(a.action)) break;
  }
  return true;
}

void Slider::set_value(float v) {
  // Clamped before the comparison, so pushing 1.5 into a 0..1 slider already at 1 counts as no
  // change.
  v = std::clamp(v, min_value, max_value);
  if (v == value_) return;
  value_ = v;
  auto fns = listeners;
  for (auto& fn : fns) fn(v);
}

bool Dropdown::select(int index) {
  if (index < 0 || index >= static_cast<int>(options.size())) return false;
  if (index == value_) return true;
  value_ = index;
  caption = options[static_cast<size_t>(index)];
  auto fns = listeners;
  for (auto& fn : fns) fn(*this);
  return true;
}

bool Dropdown::pick(int index) {
  if (index < 0 || index >= static_cast<int>(options.size())) return false;
  expanded_ = false;
  return select(index);
}

void Dropdown::set_value_silently(int index) {
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  value_ = index;
  caption = options[static_cast<size_t>(index)];
}

namespace {
// Cuts a UTF-8 string after `limit` characters.
std::string cut_utf8(std::string s, int limit) {
  if (limit <= 0) return s;
  int chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. With limit 2, a string
    // of one-, two- and one-byte characters is cut at byte 3, where the third character starts.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == limit) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}
}  // namespace

void InputField::set_text(std::string text) { text_ = cut_utf8(std::move(text), character_limit); }

void InputField::submit(std::string text) {
  set_text(std::move(text));
  auto fns = listeners;
  for (auto& fn : fns) fn(text_);
}

}  // namespace rf

namespace rf {

std::string InputField::shown_text() const {
  if (!password) return text_;
  std::string mask;
  for (unsigned char c : text_)
    if ((c & 0xC0) != 0x80) mask += '*';  // one per character, not per byte
  return mask;
}

}  // namespace rf
