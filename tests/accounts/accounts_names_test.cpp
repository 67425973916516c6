// User names in any script: normalised to NFKC, unique by their case fold, and refused (with one
// error code) when they hold anything but letters, digits, their marks, '_', '.' and '-', or are
// too short or too long in characters or in bytes.
#include "accounts_fixture.h"
#include "user_name.h"

namespace rf::test {
namespace {

using accounts::normalise_user_name;
using nlohmann::json;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(AccountsNames, LettersOfEveryScriptAreNamesAndCompatibilityFormsBecomePlain) {
  struct Case {
    std::string typed, stored;
  };
  const std::vector<Case> accepted = {
      {"张伟", "张伟"},
      {"李小龙_2024", "李小龙_2024"},
      {"สมชาย", "สมชาย"},
      {"สมศักดิ์", "สมศักดิ์"},           // Thai with its vowel and tone marks
      {"Иван", "Иван"},
      {"Ольга.92", "Ольга.92"},
      {"José-María", "José-María"},
      {"Jose\u0301", "José"},            // a combining accent composes
      {"ＡＬＩＣＥ", "ALICE"},            // full-width Latin
      {"ﾃｽﾄ", "テスト"},                  // half-width katakana
      {"ﬁsh", "fish"},                   // a ligature
      {"Ⅻ_king", "XII_king"},            // a roman numeral
      {"ab", "ab"},
      {"a.b-c_9", "a.b-c_9"},
      {repeat("名", 32), repeat("名", 32)},
      {repeat("\U00020000", 24), repeat("\U00020000", 24)},  // 96 bytes exactly
  };
  for (const Case& c : accepted) {
    const auto n = normalise_user_name(c.typed, {});
    EXPECT_TRUE(n.ok) << c.typed << ": " << n.why;
    EXPECT_EQ(n.name, c.stored) << c.typed;
  }
  const std::vector<std::pair<std::string, const char*>> refused = {
      {"", "empty"},
      {"a", "one character"},
      {repeat("名", 33), "33 characters"},
      {repeat("\U00020000", 25), "25 characters but 100 bytes"},
      {"a b", "a space"},
      {"a\u00a0b", "a no-break space"},
      {"張\u3000三", "an ideographic space"},
      {"a\u200db", "a zero-width joiner (format)"},
      {"a\u202eb", "a right-to-left override (format)"},
      {"a\u0007b", "a control character"},
      {"a\nb", "a line feed"},
      {"ab!", "punctuation"},
      {"a@b", "an at sign"},
      {"a☺b", "a symbol"},
      {"a+b", "a maths symbol"},
      {"\u0301ab", "a mark with no letter before it"},
      {"\xff\xfe", "not UTF-8"},
      {"a\U000E0001b", "a tag character"},
      {"a\uE000b", "private use"},
  };
  for (const auto& [typed, what] : refused) {
    const auto n = normalise_user_name(typed, {});
    EXPECT_FALSE(n.ok) << what;
    EXPECT_FALSE(n.why.empty()) << what;
  }
}

TEST(AccountsNames, NamesDifferingInCaseOrCompatibilityFormAreOneName) {
  const std::vector<std::pair<std::string, std::string>> same = {
      {"Alice", "alice"}, {"ＡＬＩＣＥ", "alice"}, {"Straße", "STRASSE"}, {"ﬁsh", "FISH"},
      {"Иван", "иВАН"},   {"Ⅻ_king", "xii_KING"}, {"José", "JOSE\u0301"},  {"ΣΊΣΥΦΟΣ", "σίσυφος"},
  };
  for (const auto& [a, b] : same) {
    const auto x = normalise_user_name(a, {}), y = normalise_user_name(b, {});
    ASSERT_TRUE(x.ok && y.ok) << a << " / " << b;
    EXPECT_EQ(x.key, y.key) << a << " / " << b;
  }
  EXPECT_NE(normalise_user_name("张伟", {}).key, normalise_user_name("张伟伟", {}).key);
  // Plain ASCII names keep the key that accounts made before any script was allowed were given.
  for (const std::string name : {"ALICE.b-C_9", "Kim", "x_Y"}) {
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(normalise_user_name(name, {}).key, lower);
    EXPECT_EQ(normalise_user_name(name, {}).name, name);
  }
}

class AccountsNamesService : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsNamesService, store_kinds(), store_name);

TEST_P(AccountsNamesService, RegistrationAndLoginNormaliseAlike) {
  ServerThread s(test_settings(temp_db("names")));
  HttpResult r = s.enrol("张伟", "password-z");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json()["username"], "张伟");
  r = s.enrol("ＡＬＩＣＥ", "password-a");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json()["username"], "ALICE") << "stored as its NFKC form";
  EXPECT_EQ(s.enrol("alice", "password-b").status, 409);
  EXPECT_EQ(s.enrol("Ａlice", "password-b").status, 409);
  const HttpResult login = s.call("POST", "/v1/login", R"({"username":"Alice","password":"password-a"})");
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(login.json()["username"], "ALICE");
  EXPECT_FALSE(s.log_in("张伟", "password-z").empty());
  EXPECT_EQ(s.enrol("Иван", "password-i").status, 201);
  EXPECT_EQ(s.enrol("สมศักดิ์", "password-t").status, 201);
  for (const std::string bad : {"a b", "a\u200db", "x", "a☺b"}) {
    const HttpResult refused = s.enrol(bad, "password-x");
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(refused.error(), "bad_username") << bad;
  }
}

}  // namespace
}  // namespace rf::test
