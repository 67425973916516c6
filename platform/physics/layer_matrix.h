#pragma once
// The physics world's name for the shared layer table (platform/engine/layers.h): the same
// table the engine reads layer names from, so content and contacts never disagree.
#include "platform/engine/layers.h"

namespace rf::phys {

using LayerMatrix = rf::Layers;
using rf::kAllLayers;
using rf::LayerMask;

}  // namespace rf::phys
