/*
 * Keeps ad requests and web page calls as text, in order, up to a limit. Past the limit, or when
 * memory runs out, a request only raises a counter, so nothing is thrown at the game.
 */
#include "platform/ads/ad_network.h"
#include "platform/ads/web_page.h"

namespace rf::ads {

void DesktopAdNetwork::record(std::string request) noexcept {
  try {
    if (recorded_.size() < max_recorded_) {
      recorded_.push_back(std::move(request));
      return;
    }
  } catch (...) {
    // Out of memory while recording: counted like a request past the limit.
  }
  // Reached when the record is full and when push_back threw, so a request is either kept or
  // counted.
  ++not_recorded_;
}

void DesktopAdNetwork::show_banner_relative(BannerSize size, BannerPosition position, int margin,
                                            const std::string& instance) noexcept {
  try {
    // Building the text can throw before record is entered. record handles its own failures, so
    // none is counted twice.
    record("ShowBannerRelative(" + std::to_string(size.width) + "x" + std::to_string(size.height) + "," +
           std::to_string(static_cast<int>(position)) + "," + std::to_string(margin) + "," + instance + ")");
  } catch (...) {
    ++not_recorded_;
  }
}

void DesktopAdNetwork::remove_banner(const std::string& instance) noexcept {
  try {
    record("RemoveBanner(" + instance + ")");
  } catch (...) {
    ++not_recorded_;
  }
}

void DesktopAdNetwork::load_interstitial() noexcept { record("LoadInterstitial"); }

void DesktopWebPage::call(const std::string& function, const std::string& argument) noexcept {
  try {
    if (recorded_.size() < max_recorded_) {
      recorded_.push_back(function + "(" + argument + ")");
      return;
    }
  } catch (...) {
  }
  ++not_recorded_;
}

}  // namespace rf::ads
