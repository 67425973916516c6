#include "dev_overlay.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "platform/engine/engine.h"
#include "platform/render/png_file.h"
#include "platform/render/software_canvas.h"
#include "platform/window/window.h"

namespace rf::overlay {

DevOverlay::DevOverlay(Engine& engine, window::Window& window) : engine_(engine) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini next to the game
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window.sdl(), SDL_GL_GetCurrentContext());
  ImGui_ImplOpenGL3_Init("#version 330 core");
  ImGui_ImplOpenGL3_CreateDeviceObjects();  // the default font's atlas, now rather than at the first F3
}

DevOverlay::~DevOverlay() {
  // The back ends come down in the reverse of the constructor's order, and before the context they
  // were set up in.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

bool DevOverlay::on_event(const SDL_Event& event) {
  // A held key keeps sending key-down events; without the repeat test the overlay would flicker on
  // and off.
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F3 && event.key.repeat == 0) visible_ = !visible_;
  // Dear ImGui follows the mouse and the window only; the overlay takes no input, so the game
  // sees every event (F3 included).
  ImGui_ImplSDL2_ProcessEvent(&event);
  return false;
}

void DevOverlay::begin_frame(const window::WindowFrame& frame) {
  // A frame with no elapsed time is left out, as a 0 ms sample would pull the median down.
  if (frame.seconds > 0) stats_.record_frame(frame.seconds * 1e3);
  frame_began_ = std::chrono::steady_clock::now();
}

void DevOverlay::draw(const window::WindowFrame& frame) {
  const auto t0 = std::chrono::steady_clock::now();
  // From after the events to here: the game's steps and the scene's drawing.
  if (frame_began_) stats_.record_work(std::chrono::duration<double, std::milli>(t0 - *frame_began_).count());
  frame_began_.reset();
  if (visible_) {
    const double now = std::chrono::duration<double>(t0 - started_).count();
    OverlayData data = stats_.gather(engine_, now);
    data.overlay_ms = last_draw_ms_;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const ImVec2 top_left = place(frame);
    ImGui::SetNextWindowPos(top_left, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.9f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
    if (ImGui::Begin("developer overlay", nullptr, flags)) {
      ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.3f, 1.0f), "developer overlay (F3)");
      ImGui::Separator();
      for (const std::string& line : overlay_lines(data)) ImGui::TextUnformatted(line.c_str());
      const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
      last_rect_ = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    last_draw_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  if (!capture_file_.empty()) capture(frame);
}

// The top-left corner for this frame: the placement, moved off the rectangle to keep clear. The
// overlay's size is last frame's (it changes little from one frame to the next).
ImVec2 DevOverlay::place(const window::WindowFrame& frame) const {
  const Placement& at = placement_;
  // Before the first frame shown, a size as large as its usual lines make it.
  const bool known = last_rect_.x1 > last_rect_.x0;
  const float w = known ? last_rect_.x1 - last_rect_.x0 : 420, h = known ? last_rect_.y1 - last_rect_.y0 : 200;
  float x = at.pivot_x * static_cast<float>(frame.width) + at.offset_x * frame.ui_scale - at.pivot_x * w;
  float y = at.pivot_y * static_cast<float>(frame.height) + at.offset_y * frame.ui_scale - at.pivot_y * h;
  const std::optional<Rect> clear = keep_clear_ ? keep_clear_(frame) : std::nullopt;
  if (clear && x < clear->x1 && clear->x0 < x + w && y < clear->y1 && clear->y0 < y + h) {
    constexpr float kGap = 8;
    if (clear->x1 + kGap + w <= static_cast<float>(frame.width)) x = std::max(x, clear->x1 + kGap);
    else y = clear->y1 + kGap;
  }
  return {x, y};
}

void DevOverlay::capture_after_next_draw(std::string png_file) {
  capture_file_ = std::move(png_file);
  capture_done_ = false;
  capture_error_.clear();
}

void DevOverlay::capture(const window::WindowFrame& frame) {
  const int w = frame.width, h = frame.height;
  std::string error;
  if (w <= 0 || h <= 0) {
    error = "the window has no pixels";
  } else if (render::check_picture_path(capture_file_, error)) {
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    render::SoftwareCanvas canvas(w, h, {0, 0, 0, 255});
    for (int y = 0; y < h; ++y)  // GL's rows go bottom to top
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &raw[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
        canvas.blend(x, y, {p[0], p[1], p[2], 255}, 1);
      }
    if (!render::write_png_file(capture_file_, canvas, error) && error.empty()) error = "the picture was not written";
  }
  capture_error_ = error;
  capture_done_ = true;
  capture_file_.clear();
}

}  // namespace rf::overlay
