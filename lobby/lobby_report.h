#pragma once
// The lobby's part of the --report summary:
//   lobby    {gold, status, region, name, prices} as the lobby's labels show them (prices: the shop
//            entries' price labels in catalogue order), or null outside the lobby
//   account  {initialised, presence, user_name, last_message} of the accounts client and the
//            account panel's last message (empty before any); never the password
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

void add_lobby_report(Engine& engine, nlohmann::json& report);
void add_account_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
