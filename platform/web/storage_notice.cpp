#include "platform/web/storage_notice.h"

#include <emscripten/emscripten.h>

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_text.h"

namespace rf::web {
namespace {

EM_JS(void, rf_profile_texts, (const char* refused, const char* full), {
  if (Module['ringfireProfile']) Module['ringfireProfile'].texts(UTF8ToString(refused), UTF8ToString(full));
});

}  // namespace

void StorageNotice::hand_texts(const Engine& engine) {
  const std::string refused = tr(engine, "web.storage.refused");
  const std::string full = tr(engine, "web.storage.full");
  rf_profile_texts(refused.c_str(), full.c_str());
}

void StorageNotice::before_frame(Engine& engine) {
  const UiText* text = ui_text(engine);
  const unsigned revision = text ? text->revision() : 0;
  if (revision == revision_) return;
  revision_ = revision;
  hand_texts(engine);
}

}  // namespace rf::web
