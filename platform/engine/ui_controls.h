#pragma once
// Models of the user-interface controls. They hold state and listeners only; a renderer draws
// them and a back end (window, script) feeds them clicks and text.
#include <functional>
#include <string>
#include <vector>

#include "behaviour.h"
#include "render_texture.h"
#include "sprite.h"

namespace rf {

// A listener wired in content: run the named action on the first behaviour of `target` that has it.
struct ActionTarget {
  ObjectRef target;
  std::string action;
};

class TextLabel : public PassiveComponent {
 public:
  std::string text;
  int font_size = 22;
  Color color;
};

// A back end with a pointer works a button as people expect: `hovered` while the pointer is over
// it, `pressed` from a press on it until the release, and click() on a release over it (a press
// dragged off and released elsewhere does nothing). Scripts and keys call click() directly.
class Button : public PassiveComponent {
 public:
  bool interactable = true;
  bool hovered = false;
  bool pressed = false;
  std::vector<std::function<void()>> listeners;
  std::vector<ActionTarget> actions;

  void add_listener(std::function<void()> fn) { listeners.push_back(std::move(fn)); }
  // Returns false when the button cannot be clicked (inactive object, disabled or not interactable).
  bool click();
};

// Shows its sprite, or, when `texture` is set, what a camera drew into that render texture
// (tinted by `color`; the sprite is then not drawn).
class Image : public PassiveComponent {
 public:
  std::string sprite;
  float fill_amount = 1;  // 0..1
  Color color;
  RenderTexturePtr texture;
};

class Slider : public PassiveComponent {
 public:
  float min_value = 0, max_value = 1;
  std::vector<std::function<void(float)>> listeners;

  float value() const { return value_; }
  void set_value(float v);

 private:
  float value_ = 0;
};

class Dropdown : public PassiveComponent {
 public:
  std::vector<std::string> options;
  std::string caption;  // the text shown on the closed list
  std::vector<std::function<void(Dropdown&)>> listeners;

  int value() const { return value_; }
  // Selects an option and tells the listeners when it changes; false for an index out of range.
  bool select(int index);
  // Sets the value without telling the listeners.
  void set_value_silently(int index);

  // The list of options shown under the control (drawn over everything while open). A pick
  // selects and closes; Escape or a click elsewhere closes without a change.
  bool expanded() const { return expanded_; }
  void open() { expanded_ = !options.empty(); }
  void close() { expanded_ = false; }
  // Selects `index` and closes the list; false (the list stays as it was) for an index out of range.
  bool pick(int index);

  void on_disable() override { expanded_ = false; }

 private:
  int value_ = 0;
  bool expanded_ = false;
};

class InputField : public PassiveComponent {
 public:
  int character_limit = 0;  // 0: none
  bool password = false;     // shown as one '*' per character, never as typed
  bool focused = false;      // a back end set it while the field takes the keyboard: drawn with a caret
  std::vector<std::function<void(const std::string&)>> listeners;

  const std::string& text() const { return text_; }
  // Sets the text (cut at the limit, by characters, never inside a UTF-8 sequence) and tells the listeners.
  void submit(std::string text);
  void set_text(std::string text);
  // What a renderer draws: the text, or its mask for a password field.
  std::string shown_text() const;

 private:
  std::string text_;
};

// A panel is a plain container shown and hidden with its object's active flag.
class Panel : public PassiveComponent {};

}  // namespace rf
