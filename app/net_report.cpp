#include "app/net_report.h"

#include <cmath>

#include "platform/room/room_client.h"

namespace rf::app {
namespace {

// Rates and shares to a sensible number of places, so that reports read and compare well.
double rounded(double v, double places) {
  // Shifts the wanted places left of the point, rounds, and shifts back: 12.34 with places 1 goes
  // 123.4, 123, 12.3.
  const double f = std::pow(10.0, places);
  return std::round(v * f) / f;
}

}  // namespace

void add_net_report(Engine& engine, nlohmann::json& report) {
  const room::RoomClient* rc = engine.module<room::RoomClient>();
  // The key is written even without a client, as null.
  if (!rc) {
    report["net"] = nullptr;
    return;
  }
  const room::NetStats n = rc->net_stats();
  report["net"] = {
      {"connected", n.connected},
      {"ping_ms", n.ping_ms},
      {"jitter_ms", n.jitter_ms},
      {"loss", rounded(n.loss, 4)},
      {"stream_loss", rounded(n.stream_loss, 4)},
      {"bytes_in_per_s", rounded(n.bytes_in_per_s, 0)},
      {"bytes_out_per_s", rounded(n.bytes_out_per_s, 0)},
      {"bytes_in", n.bytes_in},
      {"bytes_out", n.bytes_out},
      {"interpolation_delay_ms", rounded(n.interpolation_delay_ms, 1)},
      {"remote_copies", n.remote_copies},
  };
}

void add_room_report(Engine& engine, nlohmann::json& r) {
  const room::RoomClient* rc = engine.module<room::RoomClient>();
  if (!rc) return;
  r["connection_state"] = std::string(rc->state_name());
  r["in_room"] = rc->in_room();
  r["room"] = rc->room_name();
  r["is_master"] = rc->is_master();
  r["offline"] = rc->offline_mode();
  r["players"] = rc->players().size();
}

}  // namespace rf::app
