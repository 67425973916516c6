#pragma once
// The built-in sprite shapes, drawn when a sprite name matches no picture.
#include <optional>
#include <string_view>

namespace rf::render {

enum class Shape { square, circle, triangle, ring };

// "square" (and ""), "circle", "triangle" (apex up), "ring"; anything else is no shape.
inline std::optional<Shape> shape_from_name(std::string_view name) {
  if (name.empty() || name == "square") return Shape::square;
  if (name == "circle") return Shape::circle;
  if (name == "triangle") return Shape::triangle;
  if (name == "ring") return Shape::ring;
  return std::nullopt;
}

}  // namespace rf::render
