#pragma once
// Draws solid commands in software with a depth buffer: faces lit by a fixed light, die pips on
// top. Triangles that reach behind the camera's near plane are left out.
#include "draw_list.h"
#include "software_canvas.h"

namespace rf::render {

void draw_solids(const std::vector<SolidCommand>& solids, SoftwareCanvas& canvas);

}  // namespace rf::render
