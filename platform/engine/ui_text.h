#pragma once
// The interface's language and the one table of the texts a player sees, by key, in every language.
// Chinese is the game's own language and the default. A key missing from the table shows as the key
// itself, so a forgotten entry is visible on screen instead of blank (a test checks every key the
// content and the code name).
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

class Engine;

enum class Language { zh, en };
inline constexpr Language kLanguages[] = {Language::zh, Language::en};

std::string_view language_code(Language language);
std::optional<Language> parse_language(std::string_view code);
// The language of a locale name such as "zh_CN.UTF-8" or "en_GB"; none for an unset, "C" or
// "POSIX" locale (the caller's default then holds). Any other named locale reads as English, the
// one other language the table has.
std::optional<Language> locale_language(std::string_view locale);

class UiText {
 public:
  // Adds the entries of one table file: {"key": {"zh": "...", "en": "..."}, ...}. Every entry needs
  // every language; a key already present is refused. Returns false with `error` naming `where`.
  [[nodiscard]] bool add(const nlohmann::json& table, const std::string& where, std::string& error);

  Language language() const { return language_; }
  // Changing the language bumps the revision, so shown texts can follow at once.
  void set_language(Language language);
  unsigned revision() const { return revision_; }

  bool has(std::string_view key) const { return texts_.contains(key); }
  // The key's text in the current language; the key itself when the table lacks it.
  const std::string& get(std::string_view key) const { return get(key, language_); }
  const std::string& get(std::string_view key, Language language) const;
  std::vector<std::string> keys() const;

 private:
  struct Entry {
    std::string zh, en;
  };
  std::map<std::string, Entry, std::less<>> texts_;
  mutable std::map<std::string, std::string, std::less<>> missing_;  // keys shown as themselves
  Language language_ = Language::zh;
  unsigned revision_ = 0;
};

// Fills "{}" placeholders in order; extra placeholders stay, extra arguments are ignored.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> args);

// The engine's table (in its singletons); null when the run set none up.
UiText* ui_text(const Engine& engine);
// The key's text in the interface's language (the key itself without a table), placeholders filled.
std::string tr(const Engine& engine, std::string_view key, std::initializer_list<std::string_view> args = {});

}  // namespace rf
