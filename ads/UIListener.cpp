/*
 * Reads a list of object paths and adds a native-ad request to the buttons found at them. Reading
 * happens in on_create and wiring in on_start, with ADButtonPathList carrying the result from one
 * to the other. The tree is walked once, so buttons added below this object later get no listener.
 */
#include "ads/UIListener.h"

#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "data/AdPrompts.h"
#include "platform/engine/bounded_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"

namespace rf {
namespace {

UIListenerSettings settings_of(const Engine& engine) {
  const UIListenerSettings* s = engine.singletons().get<UIListenerSettings>();
  return s ? *s : UIListenerSettings{};
}

// Every object of the tree, inactive ones included, parents first (no recursion: depth is not
// bounded for objects code makes).
void collect_tree(SceneObject& root, std::vector<SceneObject*>& out) {
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    out.push_back(o);
    const auto& children = o->transform().children();
    // Pushed in reverse so that the first child is popped first: for children A and B, A and its
    // whole subtree come out before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->object());
  }
}

}  // namespace

std::string UIListener::GetPath(const SceneObject& object) { return object.path(); }

void UIListener::on_create() { ReadADButtonPath(); }

void UIListener::on_start() { ListenerAllButtonInCanvas(); }

void UIListener::ReadADButtonPath() {
  const UIListenerSettings settings = settings_of(engine());
  const std::filesystem::path file = std::filesystem::path(settings.folder) / filePath;
  std::error_code ec;
  // A missing file is normal and gives no warning. With the error code passed in, a failed check
  // is treated as absence instead of throwing.
  if (!std::filesystem::exists(file, ec)) return;
  std::string text, error;
  if (!read_bounded_file(file.string(), settings.max_file_bytes, text, error)) {
    engine().log().warning("native-ad buttons: " + error);
    return;
  }
  std::unordered_set<std::string> seen(ADButtonPathList.begin(), ADButtonPathList.end());
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t lf = rest.find('\n');
    const std::string_view piece = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (piece.empty() || seen.contains(std::string(piece))) continue;
    // Tested after the duplicate check, so repeated lines do not use up the limit: with 1024
    // allowed, the 1025th distinct path triggers the warning.
    if (ADButtonPathList.size() >= settings.max_paths) {
      engine().log().warning("native-ad buttons: more than " + std::to_string(settings.max_paths) +
                             " paths listed; the rest are ignored");
      return;
    }
    seen.emplace(piece);
    ADButtonPathList.emplace_back(piece);
  }
}

void UIListener::ListenerAllButtonInCanvas() {
  if (ADButtonPathList.empty()) return;
  const std::unordered_set<std::string> listed(ADButtonPathList.begin(), ADButtonPathList.end());
  std::vector<SceneObject*> tree;
  collect_tree(object(), tree);
  // The click captures the engine and not this component, and the ad prompts are looked up at each
  // click rather than when wiring.
  Engine& e = engine();
  for (SceneObject* o : tree) {
    if (!listed.contains(GetPath(*o) + "\r")) continue;
    for (const auto& b : o->behaviours())
      if (auto* button = dynamic_cast<Button*>(b.get()))
        button->add_listener([&e] { ad_prompts(e).ADShowNative(true); });
  }
}

}  // namespace rf
