/*
 * Names the reach values, parses them back through those same names, and works out the desktop's
 * reach from the system's list of network interfaces.
 */
#include "platform/device/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace rf::device {

std::string_view reach_name(NetworkReach r) {
  switch (r) {
    case NetworkReach::lan:
      return "lan";
    case NetworkReach::carrier:
      return "carrier";
    case NetworkReach::none:
      break;
  }
  return "none";
}

std::optional<NetworkReach> parse_reach(std::string_view text) {
  for (NetworkReach r : {NetworkReach::none, NetworkReach::lan, NetworkReach::carrier})
    if (text == reach_name(r)) return r;
  return std::nullopt;
}

NetworkReach InterfaceReachability::reach() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReach::none;
  bool up = false;
  // Entries without an address are skipped, and loopback is left out because it is normally up
  // even with no network. The walk stops at the first match.
  for (const ifaddrs* a = list; a && !up; a = a->ifa_next)
    up = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
  freeifaddrs(list);
  return up ? NetworkReach::lan : NetworkReach::none;
}

}  // namespace rf::device
