#pragma once
// Short-lived effects: a hit flash where a bullet strikes, a bullet's burst. Local objects only.
#include "platform/engine/engine.h"
#include "platform/engine/template_ref.h"

namespace rf {

inline constexpr float kEffectLifetime = 1.0f;  // seconds of game time

// Shows `effect` at `position`, turned at random about z, and hides it after kEffectLifetime (the
// hidden object is kept for the next effect of that template).
// An empty template shows nothing.
void show_effect(Engine& engine, const TemplateRef& effect, Vec3 position);

}  // namespace rf
