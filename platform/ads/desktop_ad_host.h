#pragma once
// The host activity on a desktop (and in tests): there are no ad networks, so it records every
// call in order and answers rewarded videos the way it is told to. Engine-free.
//   answer       grant: "Reward"; fail: "fail"; silent: no answer at all
//   enable_ads   sends "SetAdTagToTrue" to the controller once, before the first frame it sees
//   store        the static field "platformName" (VIVO, MI, OPPO); empty: the field is missing
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_bridge.h"

namespace rf::ads {

enum class RewardAnswer { grant, fail, silent };

// "grant", "fail" or "silent"; nothing for any other text.
std::optional<RewardAnswer> parse_reward_answer(std::string_view text);
// "VIVO", "MI" or "OPPO", exactly.
bool is_store_build(std::string_view text);

struct DesktopAdHostSettings {
  RewardAnswer answer = RewardAnswer::grant;
  bool enable_ads = false;
  std::string store = "VIVO";
  std::string controller = "AdEmpty";  // the scene object the host addresses
  double answer_delay = 0;             // real seconds from a rewarded video's request to its answer
  size_t max_recorded = 10000;         // calls kept for the record; later ones are only counted
  size_t max_pending = 256;            // messages waiting for delivery; more are dropped and counted
};

class DesktopAdHost : public AdBridge {
 public:
  static constexpr const char* kRewardMethod = "ADShowReward";
  static constexpr const char* kGranted = "Reward";
  static constexpr const char* kFailed = "fail";

  explicit DesktopAdHost(DesktopAdHostSettings settings = {});

  void call(const HostCall& call) noexcept override;
  std::optional<std::string> static_text(std::string_view field) noexcept override;
  void take_messages(double real_seconds, std::vector<HostMessage>& out) override;

  // Queues a message of the host's own, delivered before the next frame (tests: odd answers).
  void send(HostMessage message);

  const std::vector<HostCall>& recorded() const { return recorded_; }
  size_t calls_not_recorded() const { return not_recorded_; }
  size_t messages_dropped() const { return dropped_; }
  const DesktopAdHostSettings& settings() const { return settings_; }

 private:
  struct Pending {
    HostMessage message;
    double delay = 0;
    std::optional<double> due;  // set when delivery first sees it: delays count from the next frame
  };
  void queue(HostMessage message, double delay);

  DesktopAdHostSettings settings_;
  std::vector<HostCall> recorded_;
  size_t not_recorded_ = 0;
  std::deque<Pending> pending_;
  size_t dropped_ = 0;
};

}  // namespace rf::ads
