#include "platform/web/browser_url_opener.h"

#include <emscripten/emscripten.h>

namespace rf::web {
namespace {

EM_JS(int, rf_open_tab, (const char* address), {
  if (typeof window === 'undefined' || !window.open) return 0;
  const tab = window.open(UTF8ToString(address), '_blank');
  if (!tab) return 0;
  try { tab.opener = null; } catch (e) {}
  return 1;
});

}  // namespace

device::OpenResult BrowserUrlOpener::launch(const std::string& address) {
  if (rf_open_tab(address.c_str())) return {.opened = true};
  return {.error = "the browser did not open a new tab (a pop-up blocker?)"};
}

}  // namespace rf::web
