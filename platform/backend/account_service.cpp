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

bool transient(const CallResult& result) {
  if (result.ok) return false;
  if (result.code == code::kUnreachable || result.code == code::kTimedOut || result.code == code::kClientBusy ||
      result.code == code::kBadAnswer)
    return true;
  return result.status == 429 || result.status >= 500;
}

}  // namespace rf::backend
