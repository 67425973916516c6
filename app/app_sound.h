#pragma once
// Sound for the executable: the sound module on the SDL audio device when a window is open and
// the run is not muted, otherwise on a silent output (headless runs never open audio). A machine
// without a usable device plays silent and says so once on stderr.
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf::app {

void install_sound(Engine& engine, bool open_device);
// The report's "sound" section: the output, voices started, plays kept running, silent plays.
void add_sound_report(Engine& engine, nlohmann::json& report);

}  // namespace rf::app
