#pragma once
// The browser's sound: emscripten's OpenAL, which plays through Web Audio, as a streamed output
// (platform/sound/streamed_audio_output.h). Browsers keep a page's sound suspended until the
// player first touches, clicks or presses a key; the output is open but plays nothing till then,
// and mixes nothing ahead either.
#include <memory>
#include <string>

#include "platform/sound/streamed_audio_output.h"

namespace rf::sound {

// The output, or null with `error` when the page has no Web Audio (or refuses to make a context).
std::unique_ptr<AudioOutput> open_openal_audio(const StreamSettings& settings, std::string& error);

}  // namespace rf::sound
