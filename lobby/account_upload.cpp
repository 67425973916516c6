/*
 * Uploads whatever the local user's custom data holds at the time of the call, so callers fill it
 * in before sending.
 */
#include "lobby/account_upload.h"

namespace rf {

bool account_playing(backend::AccountService& accounts) {
  return backend::presence_name(accounts.local_user().presence) == "Playing";
}

void send_account_update(Engine& engine, backend::AccountService& accounts) {
  DebugLog& log = engine.log();
  accounts.update_user([&log](bool ok, const std::string& error) {
    if (ok)
      log.info("Saved");
    else
      log.error("Failed: " + error);
  });
}

}  // namespace rf
