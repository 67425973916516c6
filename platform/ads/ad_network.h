#pragma once
// The ad network plugin the game drives directly (banners and interstitials), beside the host
// activity's bridge. Engine-free. The game relies on no result or event from these requests.
#include <cstddef>
#include <string>
#include <vector>

namespace rf::ads {

struct BannerSize {
  int width = 320;  // the plugin's standard banner, in density-independent pixels
  int height = 50;

  bool operator==(const BannerSize&) const = default;
};

// The plugin's relative placement codes.
enum class BannerPosition : int {
  top_left = 0,
  top_centre = 1,
  top_right = 2,
  centre_left = 3,
  centre = 4,
  centre_right = 5,
  bottom_left = 6,
  bottom_right = 7,
  bottom_centre = 8,
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  // Shows (or moves) the banner `instance` at `position`, `margin` pixels in from that edge.
  virtual void show_banner_relative(BannerSize size, BannerPosition position, int margin,
                                    const std::string& instance) noexcept = 0;
  virtual void remove_banner(const std::string& instance) noexcept = 0;
  virtual void load_interstitial() noexcept = 0;
};

// A desktop has no ad network: the requests are kept in order, as text, for the report and tests.
//   ShowBannerRelative(320x50,8,0,defaultBanner)   RemoveBanner(defaultBanner)   LoadInterstitial
class DesktopAdNetwork : public AdNetwork {
 public:
  explicit DesktopAdNetwork(size_t max_recorded = 10000) : max_recorded_(max_recorded) {}

  void show_banner_relative(BannerSize size, BannerPosition position, int margin,
                            const std::string& instance) noexcept override;
  void remove_banner(const std::string& instance) noexcept override;
  void load_interstitial() noexcept override;

  const std::vector<std::string>& recorded() const { return recorded_; }
  size_t not_recorded() const { return not_recorded_; }

 private:
  void record(std::string request) noexcept;

  size_t max_recorded_;  // requests kept; later ones are only counted
  std::vector<std::string> recorded_;
  size_t not_recorded_ = 0;
};

}  // namespace rf::ads
