#include "user_name.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace rf::accounts {
namespace {

// utf8proc_map with `options`; false when the text is not valid UTF-8 (or holds unassigned code points).
bool map_text(std::string_view in, utf8proc_option_t options, std::string& out) {
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(in.data()), utf8proc_ssize_t(in.size()), &mapped,
                   utf8proc_option_t(options | UTF8PROC_STABLE | UTF8PROC_REJECTNA));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  if (n < 0) return false;
  out.assign(reinterpret_cast<const char*>(mapped), size_t(n));
  return true;
}

bool is_letter_or_digit(utf8proc_category_t c) {
  switch (c) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return true;
    default: return false;
  }
}

bool is_mark(utf8proc_category_t c) {
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

// Counts the characters of a normalised name; false at the first one a name may not hold.
bool allowed_characters(const std::string& name, size_t& chars) {
  chars = 0;
  bool after_letter = false;  // a mark belongs to the letter or digit before it
  for (size_t at = 0; at < name.size();) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(name.data() + at),
                                                utf8proc_ssize_t(name.size() - at), &cp);
    if (n <= 0) return false;
    at += size_t(n);
    ++chars;
    const utf8proc_category_t c = utf8proc_category(cp);
    if (is_letter_or_digit(c)) {
      after_letter = true;
    } else if (is_mark(c)) {
      if (!after_letter) return false;
    } else if (cp == '_' || cp == '.' || cp == '-') {
      after_letter = false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

UserName normalise_user_name(std::string_view typed, const NameLimits& limits) {
  UserName out;
  out.why = "user names are " + std::to_string(limits.min_chars) + " to " + std::to_string(limits.max_chars) +
            " letters or digits of any script, '_', '.' or '-' (at most " + std::to_string(limits.max_bytes) +
            " bytes)";
  // Bounded before the work: NFKC can grow a text, but not past a few times its size.
  if (typed.size() > limits.max_bytes * 4) return out;
  if (!map_text(typed, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_COMPAT), out.name)) return out;
  size_t chars = 0;
  if (!allowed_characters(out.name, chars) || chars < limits.min_chars || chars > limits.max_chars ||
      out.name.size() > limits.max_bytes)
    return out;
  // Folding can leave a text that NFKC would change again; a second pass makes the key settle.
  std::string folded;
  if (!map_text(out.name, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD), folded) ||
      !map_text(folded, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_COMPAT), out.key))
    return out;
  out.ok = true;
  out.why.clear();
  return out;
}

}  // namespace rf::accounts
