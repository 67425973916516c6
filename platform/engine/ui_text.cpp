#include "ui_text.h"

#include "engine.h"

namespace rf {

std::string_view language_code(Language language) { return language == Language::en ? "en" : "zh"; }

std::optional<Language> parse_language(std::string_view code) {
  for (Language l : kLanguages)
    if (code == language_code(l)) return l;
  return std::nullopt;
}

std::optional<Language> locale_language(std::string_view locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return std::nullopt;
  if (locale.starts_with("zh")) return Language::zh;
  return Language::en;
}

bool UiText::add(const nlohmann::json& table, const std::string& where, std::string& error) {
  if (!table.is_object()) {
    error = where + ": expected an object of keys";
    return false;
  }
  std::map<std::string, Entry, std::less<>> added;
  for (const auto& [key, value] : table.items()) {
    if (key.empty() || texts_.contains(key)) {
      error = where + ": key '" + key + "' " + (key.empty() ? "is empty" : "is already in another table file");
      return false;
    }
    Entry entry;
    for (Language l : kLanguages) {
      const auto it = value.is_object() ? value.find(std::string(language_code(l))) : value.end();
      if (!value.is_object() || it == value.end() || !it->is_string()) {
        error = where + ": key '" + key + "' needs a \"" + std::string(language_code(l)) + "\" text";
        return false;
      }
      (l == Language::zh ? entry.zh : entry.en) = it->get<std::string>();
    }
    added.emplace(key, std::move(entry));
  }
  texts_.merge(added);
  return true;
}

void UiText::set_language(Language language) {
  if (language == language_) return;
  language_ = language;
  ++revision_;
}

const std::string& UiText::get(std::string_view key, Language language) const {
  if (const auto it = texts_.find(key); it != texts_.end())
    return language == Language::en ? it->second.en : it->second.zh;
  auto shown = missing_.find(key);
  if (shown == missing_.end()) shown = missing_.emplace(std::string(key), std::string(key)).first;
  return shown->second;
}

std::vector<std::string> UiText::keys() const {
  std::vector<std::string> out;
  out.reserve(texts_.size());
  for (const auto& [key, entry] : texts_) out.push_back(key);
  return out;
}

std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

UiText* ui_text(const Engine& engine) { return engine.singletons().get<UiText>(); }

std::string tr(const Engine& engine, std::string_view key, std::initializer_list<std::string_view> args) {
  const UiText* table = ui_text(engine);
  return fill_text(table ? std::string_view(table->get(key)) : key, args);
}

}  // namespace rf
