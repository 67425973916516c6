#pragma once
// Resolves sprite names to what is drawn: a name with a picture "<folder>/NAME.png" is that
// picture; otherwise a built-in shape ("square" or "", "circle", "triangle", "ring"); a name that
// is neither, or whose file cannot be read or decoded (or breaks a size limit), is a visible
// placeholder, with one problem line for it. Results are cached by name (bounded).
#include <string>
#include <unordered_map>

#include "picture.h"
#include "problem_list.h"
#include "render_settings.h"
#include "shape.h"

namespace rf::render {

struct SpriteLook {
  enum class Kind { picture, shape, placeholder };
  Kind kind = Kind::placeholder;
  const Picture* picture = nullptr;  // the picture, or the placeholder's checks
  Shape shape = Shape::square;
};

class SpriteLibrary {
 public:
  SpriteLibrary(std::string folder, const RenderSettings& settings, ProblemList& problems);

  const std::string& folder() const { return folder_; }
  // The returned picture stays valid until the next call.
  SpriteLook look(const std::string& name);

 private:
  struct Entry {
    SpriteLook::Kind kind;
    Shape shape;
    Picture picture;
  };
  Entry resolve(const std::string& name);
  bool load_png(const std::string& path, Picture& out, std::string& error) const;

  std::string folder_;
  const RenderSettings& settings_;
  ProblemList& problems_;
  Picture placeholder_;
  std::unordered_map<std::string, Entry> cache_;
};

}  // namespace rf::render
