#pragma once
// Whether the device can reach the internet, as the scene flow asks it: not at all, through a
// local network, or through carrier data. Engine-free; the game glue copies the answer into the
// engine once a second.
#include <memory>
#include <optional>
#include <string_view>

namespace rf::device {

enum class NetworkReach { none, lan, carrier };

std::string_view reach_name(NetworkReach r);
// "none", "lan" or "carrier"; nothing for anything else.
std::optional<NetworkReach> parse_reach(std::string_view text);

class Reachability {
 public:
  virtual ~Reachability() = default;
  virtual NetworkReach reach() = 0;
};

// Always the same answer (tests, --reachability).
class FixedReachability : public Reachability {
 public:
  explicit FixedReachability(NetworkReach r) : reach_(r) {}
  NetworkReach reach() override { return reach_; }

 private:
  NetworkReach reach_;
};

// A desktop has no carrier data: any network interface that is up and not loopback counts as a
// local network.
class InterfaceReachability : public Reachability {
 public:
  NetworkReach reach() override;
};

}  // namespace rf::device
