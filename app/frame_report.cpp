#include "frame_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace rf::app {

using nlohmann::json;

double FrameReport::quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

json FrameReport::build(Engine& engine) const {
  json r;
  r["scene"] = engine.scene_name();
  r["scenes"] = engine.scenes_loaded();
  r["frames"] = engine.clock().frame();
  r["seconds"] = std::round(engine.clock().unscaled_time() * 1e6) / 1e6;
  json prefs = json::object();
  for (const auto& e : engine.prefs().all()) {
    if (const int* i = std::get_if<int>(&e.value))
      prefs[e.key] = *i;
    else
      prefs[e.key] = std::get<std::string>(e.value);
  }
  r["prefs"] = prefs;
  r["frame_ms"] = {{"median", quantile(frame_ms_, 0.5)},
                   {"p99", quantile(frame_ms_, 0.99)},
                   {"max", frame_ms_.empty() ? 0.0 : *std::max_element(frame_ms_.begin(), frame_ms_.end())}};
  for (const auto& c : contributors_) c(r);
  return r;
}

namespace {

bool write_text(const std::string& path, std::ios::openmode mode, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | mode);
  if (out) out << text;
  if (!out || !out.flush()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// A FIFO without a reader would block the exit forever; opening it non-blocking fails instead.
bool fifo_has_reader(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

bool FrameReport::write(Engine& engine, const std::string& file, std::string& error) const {
  // Invalid UTF-8 in names typed by players must not make the report unwritable.
  const std::string text = build(engine).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status target = fs::status(file, ec);  // follows a symlink to what it names
  if (fs::exists(target) && !fs::is_regular_file(target)) {
    // Renaming over a device, FIFO or socket would replace it with a regular file: write to it instead.
    if (fs::is_directory(target)) {
      error = "cannot write the report: " + file + " is a directory";
      return false;
    }
    if (fs::is_fifo(target) && !fifo_has_reader(file)) {
      error = "cannot write the report: nobody reads the FIFO " + file;
      return false;
    }
    return write_text(file, std::ios::app, text, error);
  }
  // A regular file (or a new one) is replaced whole, so a reader never sees half a report.
  fs::path real = file;
  if (fs::is_symlink(fs::symlink_status(file, ec)))
    if (fs::path resolved = fs::canonical(file, ec); !ec) real = resolved;
  const std::string tmp = real.string() + ".tmp";
  if (!write_text(tmp, std::ios::trunc, text, error)) return false;
  fs::rename(tmp, real, ec);
  if (ec) {
    error = "cannot move report into place at " + file + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace rf::app
