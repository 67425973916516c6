#pragma once
// Opening a web address from the page: a new tab (window.open), cut off from the game's page. The
// browser may refuse a tab that no click of the player's asked for; that is the opener's error.
#include "platform/device/url_opener.h"

namespace rf::web {

class BrowserUrlOpener : public device::UrlOpener {
 public:
  using UrlOpener::UrlOpener;

 protected:
  device::OpenResult launch(const std::string& address) override;
};

}  // namespace rf::web
