#pragma once
// The connection's part of the --report summary:
//   connection_state, in_room, room, is_master, offline, players   the room client's state (absent
//        without a room client)
//   net  {connected, ping_ms, jitter_ms, loss, stream_loss, bytes_in_per_s, bytes_out_per_s, bytes_in,
//         bytes_out, interpolation_delay_ms, remote_copies} as the room client measures them, or null
//         without a room client
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf::app {

void add_net_report(Engine& engine, nlohmann::json& report);
// The room client's state at the top level of the report.
void add_room_report(Engine& engine, nlohmann::json& report);

}  // namespace rf::app
