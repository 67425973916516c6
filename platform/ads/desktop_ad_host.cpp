/*
 * Answers the game's host calls without a phone. Each call goes into a capped record, and a
 * rewarded video request also queues a reply unless the settings ask for silence. Replies and the
 * host's own messages share one first-in, first-out queue, which take_messages empties as they
 * fall due.
 */
#include "platform/ads/desktop_ad_host.h"

#include <utility>

namespace rf::ads {

std::optional<RewardAnswer> parse_reward_answer(std::string_view text) {
  if (text == "grant") return RewardAnswer::grant;
  if (text == "fail") return RewardAnswer::fail;
  if (text == "silent") return RewardAnswer::silent;
  return std::nullopt;
}

bool is_store_build(std::string_view text) { return text == "VIVO" || text == "MI" || text == "OPPO"; }

DesktopAdHost::DesktopAdHost(DesktopAdHostSettings settings) : settings_(std::move(settings)) {
  if (settings_.enable_ads) queue({settings_.controller, "SetAdTagToTrue", ""}, 0);
}

void DesktopAdHost::call(const HostCall& call) noexcept {
  try {
    if (recorded_.size() < settings_.max_recorded)
      recorded_.push_back(call);
    else
      ++not_recorded_;
    // The call is recorded before this test, so a request that gets no answer still shows in the
    // record.
    if (call.method != kRewardMethod || settings_.answer == RewardAnswer::silent) return;
    const char* text = settings_.answer == RewardAnswer::grant ? kGranted : kFailed;
    queue({settings_.controller, "ReceiveRewardFromAndroid", text}, settings_.answer_delay);
  } catch (...) {
    // Out of memory while recording: the call is lost, as a real host's failure would be.
    ++not_recorded_;
  }
}

std::optional<std::string> DesktopAdHost::static_text(std::string_view field) noexcept {
  if (field != "platformName" || settings_.store.empty()) return std::nullopt;
  return settings_.store;
}

void DesktopAdHost::send(HostMessage message) { queue(std::move(message), 0); }

void DesktopAdHost::queue(HostMessage message, double delay) {
  // When the queue is full the new message is lost and those already waiting stay.
  if (pending_.size() >= settings_.max_pending) {
    ++dropped_;
    return;
  }
  pending_.push_back({std::move(message), delay, std::nullopt});
}

void DesktopAdHost::take_messages(double real_seconds, std::vector<HostMessage>& out) {
  // A delay starts at the first delivery that sees the message: with a delay of 2, first seen at
  // 10.0, it is due at 12.0.
  for (Pending& p : pending_)
    if (!p.due) p.due = real_seconds + p.delay;
  // In order: a later message never overtakes an earlier one that is still waiting.
  while (!pending_.empty() && *pending_.front().due <= real_seconds) {
    out.push_back(std::move(pending_.front().message));
    pending_.pop_front();
  }
}

}  // namespace rf::ads
