#pragma once
// The web page that hosts a web build: the game calls its script functions by name with one text
// argument. Engine-free. Nothing comes back.
#include <cstddef>
#include <string>
#include <vector>

namespace rf::ads {

class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual void call(const std::string& function, const std::string& argument) noexcept = 0;
};

// Outside a browser there is no page: calls are kept in order as "function(argument)".
class DesktopWebPage : public WebPage {
 public:
  explicit DesktopWebPage(size_t max_recorded = 1000) : max_recorded_(max_recorded) {}

  void call(const std::string& function, const std::string& argument) noexcept override;

  const std::vector<std::string>& recorded() const { return recorded_; }
  size_t not_recorded() const { return not_recorded_; }

 private:
  size_t max_recorded_;  // calls kept; later ones are only counted
  std::vector<std::string> recorded_;
  size_t not_recorded_ = 0;
};

}  // namespace rf::ads
