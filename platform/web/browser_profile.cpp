#include "platform/web/browser_profile.h"

#include <emscripten/emscripten.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace rf::web {
namespace {

// The page's half (profile_store.js); without it nothing is kept, and play goes on.
EM_JS(void, rf_profile_changed, (), {
  if (Module['ringfireProfile']) Module['ringfireProfile'].changed();
});

// The store, with a copy to IndexedDB asked for after every write that it took.
class CopiedOut final : public PreferenceStore {
 public:
  explicit CopiedOut(std::unique_ptr<PreferenceStore> inner) : inner_(std::move(inner)) {}

  bool has_key(std::string_view key) const override { return inner_->has_key(key); }
  int get_int(std::string_view key) const override { return inner_->get_int(key); }
  std::string get_string(std::string_view key) const override { return inner_->get_string(key); }
  [[nodiscard]] bool set_int(std::string_view key, int value) override { return copied(inner_->set_int(key, value)); }
  [[nodiscard]] bool set_string(std::string_view key, std::string_view value) override {
    return copied(inner_->set_string(key, value));
  }
  [[nodiscard]] bool set_all(const std::vector<PrefEntry>& entries) override { return copied(inner_->set_all(entries)); }
  std::vector<PrefEntry> all() const override { return inner_->all(); }

 private:
  static bool copied(bool stored) {
    if (stored) rf_profile_changed();
    return stored;
  }
  std::unique_ptr<PreferenceStore> inner_;
};

}  // namespace

ProfileStore open_browser_profile(const std::filesystem::path& folder, SqlitePreferenceSettings settings) {
  settings.write_ahead_log = false;
  ProfileStore profile = open_profile_store(folder, std::move(settings));
  // A store kept in memory (the folder could not be written) has nothing to copy out.
  if (profile.saving) profile.store = std::make_unique<CopiedOut>(std::move(profile.store));
  return profile;
}

}  // namespace rf::web
