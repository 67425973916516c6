/*
 * Turns a presence value into its fixed text, with "Offline" for a value outside the enum.
 */
#include "platform/backend/account_service.h"

namespace rf::backend {

std::string_view presence_name(Presence p) {
  switch (p) {
    case Presence::Offline: return "Offline";
    case Presence::Online: return "Online";
    case Presence::Playing: return "Playing";
  }
  return "Offline";
}

}  // namespace rf::backend
