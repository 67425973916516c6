#pragma once
// Ending the application from inside the game. Escape used to quit at once; a scene that wants to
// ask first (a match in progress) registers a `QuitGuard` in the engine's singletons, and the back
// end then hands Escape to the game as an ordinary key instead of quitting. Whoever decides to quit
// (the guard's "yes", or a back end without a guard) calls `request_quit`; the run loops end after
// the frame in which it was asked.
#include "engine.h"

namespace rf {

// Borrowed registration of a behaviour that asks before the application quits on Escape.
class QuitGuard {
 public:
  virtual ~QuitGuard() = default;
};

struct QuitRequested {};

inline bool quit_guarded(const Engine& engine) { return engine.singletons().get<QuitGuard>() != nullptr; }
inline void request_quit(Engine& engine) { engine.singletons().set(std::make_shared<QuitRequested>()); }
inline bool quit_requested(const Engine& engine) { return engine.singletons().get<QuitRequested>() != nullptr; }

}  // namespace rf
