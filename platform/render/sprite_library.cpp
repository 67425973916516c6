#include "sprite_library.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/engine/bounded_file.h"
#include "platform/engine/content_library.h"

namespace rf::render {
namespace {

static_assert(sizeof(Rgba8) == 4, "pictures are copied as packed RGBA8");

// Magenta and black checks: impossible to mistake for art.
Picture make_placeholder() {
  constexpr int kSide = 16, kCheck = 4;
  Picture p{kSide, kSide, {}};
  p.pixels.resize(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      p.pixels[y * kSide + x] = ((x / kCheck + y / kCheck) % 2) ? Rgba8{0, 0, 0, 255} : Rgba8{255, 0, 255, 255};
  return p;
}

}  // namespace

// The settings and the problem list are kept by reference and must outlive the library.
SpriteLibrary::SpriteLibrary(std::string folder, const RenderSettings& settings, ProblemList& problems)
    : folder_(std::move(folder)), settings_(settings), problems_(problems), placeholder_(make_placeholder()) {}

SpriteLook SpriteLibrary::look(const std::string& name) {
  auto it = cache_.find(name);
  if (it == cache_.end()) {
    // A full cache is emptied whole, which frees the pictures that earlier looks point to. A limit
    // of 0 counts as 1.
    if (cache_.size() >= std::max<size_t>(settings_.max_cached_sprites, 1)) cache_.clear();
    it = cache_.emplace(name, resolve(name)).first;
  }
  // Must stay a reference: the address of its picture is handed out below.
  const Entry& e = it->second;
  switch (e.kind) {
    case SpriteLook::Kind::picture:
      return {e.kind, &e.picture, e.shape};
    case SpriteLook::Kind::shape:
      return {e.kind, nullptr, e.shape};
    case SpriteLook::Kind::placeholder:
      break;
  }
  // The placeholder lives outside the cache, and every failed name shares it.
  return {SpriteLook::Kind::placeholder, &placeholder_, Shape::square};
}

SpriteLibrary::Entry SpriteLibrary::resolve(const std::string& name) {
  Entry e{SpriteLook::Kind::placeholder, Shape::square, {}};
  // Names reach the file system only when they are plain relative content names.
  const bool file_name_ok = ContentLibrary::valid_name(name);
  if (file_name_ok) {
    const std::string path = (std::filesystem::path(folder_) / (name + ".png")).string();
    std::error_code ec;
    // A file that exists settles the matter: a broken "circle.png" gives the placeholder, not the
    // circle.
    if (std::filesystem::exists(path, ec)) {
      std::string error;
      if (load_png(path, e.picture, error)) {
        e.kind = SpriteLook::Kind::picture;
      } else {
        problems_.report("sprite \"" + name + "\": " + error + "; drawn as a placeholder");
      }
      return e;
    }
  }
  // Names refused as file names get here too, so a shape's name need not be a valid file name.
  if (auto shape = shape_from_name(name)) {
    e.kind = SpriteLook::Kind::shape;
    e.shape = *shape;
    return e;
  }
  problems_.report("sprite \"" + name + "\": " +
                   (file_name_ok ? "no picture " + (std::filesystem::path(folder_) / (name + ".png")).string() +
                                       " and not a built-in shape"
                                 : std::string("not a valid sprite name")) +
                   "; drawn as a placeholder");
  return e;
}

bool SpriteLibrary::load_png(const std::string& path, Picture& out, std::string& error) const {
  // Only a regular file is read (a FIFO in the sprite folder must not hold the frame), capped.
  std::string bytes;
  const size_t limit = std::min<size_t>(settings_.max_picture_file_bytes, static_cast<size_t>(INT_MAX));
  if (!read_bounded_file(path, limit, bytes, error)) return false;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // The header is checked before decoding, so a tiny file claiming a huge picture costs nothing.
  if (!stbi_info_from_memory(data, len, &w, &h, &channels)) {
    error = path + ": not a picture (" + stbi_failure_reason() + ")";
    return false;
  }
  if (w <= 0 || h <= 0 || w > settings_.max_picture_side || h > settings_.max_picture_side) {
    error = path + ": " + std::to_string(w) + "x" + std::to_string(h) + " is over the limit of " +
            std::to_string(settings_.max_picture_side) + " pixels a side";
    return false;
  }
  stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
  if (!pixels) {
    error = path + ": cannot decode (" + stbi_failure_reason() + ")";
    return false;
  }
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h);
  std::memcpy(out.pixels.data(), pixels, out.pixels.size() * sizeof(Rgba8));
  stbi_image_free(pixels);
  return true;
}

}  // namespace rf::render
