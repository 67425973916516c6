#include "app/ui_language.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "data/pref_keys.h"
#include "platform/engine/ui_text.h"

namespace rf::app {
namespace {

constexpr const char* kTextFolder = "text";
constexpr size_t kMaxTableFiles = 64;

// File names under content/text, sorted so that every run reads them in one order.
bool table_files(const std::string& root, std::vector<std::string>& out, std::string& error) {
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(root) / kTextFolder, ec);
  if (ec) {
    error = std::string(kTextFolder) + "/: " + ec.message();
    return false;
  }
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json") continue;
    if (out.size() == kMaxTableFiles) {
      error = std::string(kTextFolder) + "/: more than " + std::to_string(kMaxTableFiles) + " table files";
      return false;
    }
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return true;
}

Language chosen_language(PreferenceStore& prefs, const LanguageChoice& choice) {
  if (const auto forced = parse_language(choice.forced)) {
    // Remembered, so the next run without --lang keeps it; a profile that cannot save still plays.
    (void)prefs.set_string(pref::kLang, std::string(language_code(*forced)));
    return *forced;
  }
  if (prefs.has_key(pref::kLang))
    if (const auto kept = parse_language(prefs.get_string(pref::kLang))) return *kept;
  return locale_language(choice.locale).value_or(Language::zh);
}

}  // namespace

bool install_ui_text(Engine& engine, const LanguageChoice& choice, std::string& error) {
  auto table = std::make_shared<UiText>();
  std::vector<std::string> files;
  if (!table_files(engine.content().root(), files, error)) return false;
  try {
    for (const std::string& name : files) {
      const std::string path = std::string(kTextFolder) + "/" + name;
      if (!table->add(engine.content().read_json(path), path, error)) return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  table->set_language(chosen_language(engine.prefs(), choice));
  engine.singletons().set(std::move(table));
  return true;
}

std::string system_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

}  // namespace rf::app
