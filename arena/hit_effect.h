#pragma once
// Short-lived effects: a hit flash where a bullet strikes, a bullet's burst. Local objects only.
#include "platform/engine/engine.h"
#include "platform/engine/template_ref.h"

namespace rf {

inline constexpr float kEffectLifetime = 1.0f;  // seconds of game time

// Makes `effect` at `position`, turned at random about z, and removes it after kEffectLifetime.
// An empty template shows nothing.
void show_effect(Engine& engine, const TemplateRef& effect, Vec3 position);

}  // namespace rf
