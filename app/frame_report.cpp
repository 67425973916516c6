#include "frame_report.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/safe_file.h"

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

bool FrameReport::write(Engine& engine, const std::string& file, std::string& error) const {
  // Invalid UTF-8 in names typed by players must not make the report unwritable.
  const std::string text = build(engine).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  WholeFileRules rules;
  rules.what = "report";
  return write_whole_file(file, text, rules, error);
}

}  // namespace rf::app
