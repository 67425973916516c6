#pragma once
// Shared by the lobby's uploads: whether an account is logged in and active, and sending the local
// user's custom data with the log lines every upload writes ("Saved", or "Failed: " and the error).
#include "platform/backend/account_service.h"
#include "platform/engine/engine.h"

namespace rf {

bool account_playing(backend::AccountService& accounts);
// The completion may come after the scene is gone: it only uses the engine's log.
void send_account_update(Engine& engine, backend::AccountService& accounts);

}  // namespace rf
