#include "platform/web/browser_parts.h"

#include <memory>

#include "platform/device/online_play.h"
#include "platform/web/browser_url_opener.h"
#include "platform/web/storage_notice.h"

namespace rf::web {

void install_browser_parts(Engine& engine) {
  StorageNotice::hand_texts(engine);
  engine.add_module(std::make_unique<StorageNotice>());
  engine.singletons().set<device::UrlOpener>(std::make_shared<BrowserUrlOpener>());
  engine.singletons().set(std::make_shared<device::OnlinePlayUnavailable>(
      device::OnlinePlayUnavailable{.start_key = "web.online.start", .lobby_key = "web.online.lobby"}));
}

}  // namespace rf::web
