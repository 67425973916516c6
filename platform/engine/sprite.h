#pragma once
// What the renderer draws for an object: a named sprite, tinted, at the object's transform.
#include <string>

#include "behaviour.h"
#include "geometry.h"

namespace rf {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

class Sprite : public PassiveComponent {
 public:
  std::string sprite;       // picture name in content/sprites, or a shape ("circle", "square")
  Color color;
  Vec2 size{1, 1};          // world units
  int order = 0;            // higher draws on top
};

}  // namespace rf
