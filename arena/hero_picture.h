#pragma once
// The pictures the HUD shows for heroes: a catalogue entry's picture is the sprite of the first
// child of its unit template; a built unit's is the first sprite in the unit or its children.
// Empty when there is none (or the template cannot be read).
#include <string>

#include "data/herogame_data.h"
#include "platform/engine/engine.h"

namespace rf {

std::string catalogue_picture(Engine& engine, const herogame_data& entry);
std::string unit_picture(const SceneObject& unit);

}  // namespace rf
