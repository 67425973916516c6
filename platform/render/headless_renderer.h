#pragma once
// The renderer of headless runs: an engine module that draws nothing per frame, so frames cost
// nothing, and draws the scene in software only when a picture is asked for (a script's
// "screenshot FILE", a test). Problems met while drawing (fonts, pictures) go to the engine's
// log once each and stay readable in problems().
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_module.h"
#include "problem_list.h"
#include "render_settings.h"
#include "software_canvas.h"

namespace rf::render {

class SpriteLibrary;
class TextRenderer;

class HeadlessRenderer : public EngineModule {
 public:
  explicit HeadlessRenderer(RenderSettings settings = {});
  ~HeadlessRenderer() override;
  // Its parts keep references to the settings and the problem list.
  HeadlessRenderer(const HeadlessRenderer&) = delete;
  HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

  // Draws the scene as the main camera sees it, at the camera's screen size (the default size
  // without one), and writes it as a PNG file. false with `error` for an empty path, a path in a
  // missing folder, or a failed write; the file is then untouched.
  [[nodiscard]] bool screenshot(Engine& engine, const std::string& file, std::string& error);
  // Draws the scene into a canvas.
  SoftwareCanvas render(Engine& engine);

  const RenderSettings& settings() const { return settings_; }
  const std::vector<std::string>& problems() const { return problems_.all(); }

 private:
  void prepare(Engine& engine);
  void log_problems(Engine& engine);

  RenderSettings settings_;
  ProblemList problems_;
  std::unique_ptr<SpriteLibrary> sprites_;
  std::unique_ptr<TextRenderer> text_;
};

}  // namespace rf::render
