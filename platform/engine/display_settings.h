#pragma once
// How the screen is paced, as the game asks for it. A window back end reads these every frame;
// the headless back end paces by its own step and ignores them.
namespace rf {

struct DisplaySettings {
  // Highest frame rate a scene may ask for; higher values are refused when the content is read.
  static constexpr int kMaxTargetFrameRate = 1000;

  // Vertical blanks to wait per frame: 0 turns vertical sync off, 1 shows one frame per refresh.
  int vsync_count = 1;
  // Frames per second the back end paces to while vertical sync is off; 0 or less: as fast as it can.
  int target_frame_rate = 0;
};

}  // namespace rf
