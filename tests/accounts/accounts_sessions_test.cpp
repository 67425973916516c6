// Logins that last across runs: refresh tokens rotate, a reused one ends its whole login, logout
// ends the login, and a database written before refresh tokens existed upgrades in place.
#include <sqlite3.h>

#include "accounts_fixture.h"

namespace rf::test {
namespace {

using nlohmann::json;

struct Login {
  std::string token, refresh;
};

Login read_login(const HttpResult& r) {
  const json j = r.json();
  if (r.status != 200 || !j.contains("token") || !j.contains("refresh")) return {};
  return {j["token"].get<std::string>(), j["refresh"].get<std::string>()};
}

Login full_login(const ServerThread& s, const std::string& name, const std::string& password) {
  return read_login(s.call("POST", "/v1/login", json{{"username", name}, {"password", password}}.dump()));
}

HttpResult refresh(const ServerThread& s, const std::string& token) {
  return s.call("POST", "/v1/session/refresh", json{{"refresh", token}}.dump());
}

class AccountsSessions : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsSessions, store_kinds(), store_name);

TEST_P(AccountsSessions, RefreshRotatesAndAReusedTokenEndsItsLogin) {
  ServerThread s(test_settings(temp_db("refresh")));
  ASSERT_EQ(s.enrol("nina", "password-n").status, 201);
  const HttpResult first = s.call("POST", "/v1/login", R"({"username":"nina","password":"password-n"})");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["refresh_expires_in"], 30 * 86400);
  const Login phone = read_login(first);
  const Login laptop = full_login(s, "nina", "password-n");
  ASSERT_EQ(phone.refresh.size(), 64u) << "256 random bits, hex";
  ASSERT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":40})", phone.token).status, 200);

  // A refresh answers like a login, with a new pair; the old refresh token is spent.
  const HttpResult renewed = refresh(s, phone.refresh);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(renewed.json()["username"], "nina");
  EXPECT_EQ(renewed.json()["data"]["gold"], 40);
  EXPECT_EQ(renewed.json()["presence"], "Playing");
  const Login second = read_login(renewed);
  ASSERT_FALSE(second.token.empty());
  EXPECT_NE(second.refresh, phone.refresh);
  EXPECT_EQ(s.call("GET", "/v1/me", "", second.token).status, 200);
  const Login third = read_login(refresh(s, second.refresh));
  ASSERT_FALSE(third.token.empty()) << "the new refresh token rotates again";

  // The spent one shown again: that login ends everywhere, the other device's login does not.
  const HttpResult reused = refresh(s, phone.refresh);
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.error(), "invalid_refresh");
  EXPECT_EQ(refresh(s, third.refresh).error(), "invalid_refresh") << "the family's live token is revoked";
  for (const std::string& token : {phone.token, second.token, third.token})
    EXPECT_EQ(s.call("GET", "/v1/me", "", token).status, 401) << "every session of that login ended";
  EXPECT_EQ(s.call("GET", "/v1/me", "", laptop.token).status, 200);
  EXPECT_EQ(refresh(s, laptop.refresh).status, 200);

  // Made-up, malformed and missing tokens get one answer.
  std::string forged = laptop.refresh;
  forged[5] = forged[5] == 'a' ? 'b' : 'a';
  for (const std::string& body : {json{{"refresh", forged}}.dump(), json{{"refresh", "x"}}.dump(),
                                  json{{"refresh", std::string(64, '0')}}.dump()})
    EXPECT_EQ(s.call("POST", "/v1/session/refresh", body).error(), "invalid_refresh") << body;
  EXPECT_EQ(s.call("POST", "/v1/session/refresh", "{}").error(), "bad_field");
}

TEST_P(AccountsSessions, LogoutEndsTheSessionAndItsRefreshTokens) {
  ServerThread s(test_settings(temp_db("logout")));
  ASSERT_EQ(s.enrol("omar", "password-o").status, 201);
  const Login a = full_login(s, "omar", "password-o");
  const Login b = full_login(s, "omar", "password-o");
  const Login renewed = read_login(refresh(s, a.refresh));
  ASSERT_FALSE(renewed.token.empty());
  ASSERT_EQ(s.call("POST", "/v1/logout", "{}", renewed.token).status, 200);
  EXPECT_EQ(refresh(s, renewed.refresh).error(), "invalid_refresh");
  EXPECT_EQ(s.call("GET", "/v1/me", "", a.token).status, 401) << "the login's earlier session ended too";
  EXPECT_EQ(s.call("GET", "/v1/me", "", b.token).status, 200) << "another login stays";
  EXPECT_EQ(refresh(s, b.refresh).status, 200);
}

TEST_P(AccountsSessions, RefreshesAreLimitedPerAddress) {
  auto settings = test_settings(temp_db("refresh-limit"));
  settings.api.refreshes_per_address = {2, 600000};
  ServerThread s(settings);
  EXPECT_EQ(refresh(s, std::string(64, 'a')).status, 401);
  EXPECT_EQ(refresh(s, std::string(64, 'a')).status, 401);
  const HttpResult limited = refresh(s, std::string(64, 'a'));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.error(), "rate_limited");
  const int wait = std::atoi(limited.header("Retry-After").c_str());
  EXPECT_TRUE(wait >= 590 && wait <= 600) << "one token's refill, less what has passed: " << limited.headers;
}

// The tables as the service created them before logins were families.
const char* const kFirstSchema = R"sql(
CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, email TEXT NOT NULL,
  password_hash TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE account_data(account_id INTEGER NOT NULL REFERENCES accounts(id), key TEXT NOT NULL,
  value INTEGER NOT NULL, PRIMARY KEY(account_id, key)) WITHOUT ROWID;
CREATE TABLE sessions(token_hash BLOB PRIMARY KEY, account_id INTEGER NOT NULL, expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE password_resets(token_hash BLOB PRIMARY KEY, account_id INTEGER NOT NULL, expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE outbox(id INTEGER PRIMARY KEY, recipient TEXT NOT NULL, message TEXT NOT NULL, created_at INTEGER NOT NULL);
)sql";

TEST(AccountsSqliteSchema, AnOlderDatabaseUpgradesInPlaceAndKeepsItsAccounts) {
  const std::string db = temp_db("upgrade");
  std::string old_token;
  {
    // Made by the service of the first schema: an account, its data and a live session.
    ServerThread s(test_settings(db));
    ASSERT_EQ(s.enrol("pia", "password-p").status, 201);
    old_token = s.log_in("pia", "password-p");
    ASSERT_EQ(s.call("PATCH", "/v1/me/data", R"({"gold":321,"hero7":1})", old_token).status, 200);
  }
  // Take the file back to the first schema, rows and all, as an older service left it.
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    const char* rebuild = R"sql(
BEGIN;
CREATE TEMP TABLE a AS SELECT id, name, email, password_hash, created_at FROM accounts;
CREATE TEMP TABLE d AS SELECT account_id, key, value FROM account_data;
CREATE TEMP TABLE s AS SELECT token_hash, account_id, expires_at FROM sessions;
DROP TABLE account_data; DROP TABLE accounts; DROP TABLE sessions; DROP TABLE outbox; DROP TABLE refresh_tokens;
DROP TABLE IF EXISTS password_resets; DROP TABLE IF EXISTS reset_codes;
COMMIT;
)sql";
    ASSERT_EQ(sqlite3_exec(h, rebuild, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    ASSERT_EQ(sqlite3_exec(h, kFirstSchema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    const char* fill = R"sql(
INSERT INTO accounts SELECT * FROM a; INSERT INTO account_data SELECT * FROM d; INSERT INTO sessions SELECT * FROM s;
INSERT INTO password_resets VALUES(x'00', 1, 4000000000);
INSERT INTO outbox(recipient, message, created_at) VALUES('pia@example.org', 'Password reset token: 00', 1);
PRAGMA user_version = 0;
)sql";
    ASSERT_EQ(sqlite3_exec(h, fill, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
  }
  ServerThread s(test_settings(db));
  const HttpResult me = s.call("GET", "/v1/me", "", old_token);
  ASSERT_EQ(me.status, 200) << "a session from before the upgrade still works: " << me.body;
  EXPECT_EQ(me.json()["data"], (json{{"gold", 321}, {"hero7", 1}}));
  const Login fresh = full_login(s, "pia", "password-p");
  ASSERT_FALSE(fresh.refresh.empty());
  EXPECT_EQ(refresh(s, fresh.refresh).status, 200);
  EXPECT_EQ(s.call("POST", "/v1/logout", "{}", old_token).status, 200) << "an old session logs out alone";
  EXPECT_EQ(s.call("GET", "/v1/me", "", old_token).status, 401);
  EXPECT_EQ(s.enrol("PIA", "password-q").status, 409) << "names still unique regardless of case";
  EXPECT_FALSE(s.log_in("Pia", "password-p").empty()) << "found by the key the upgrade gave it";
  // The old reset tokens and their messages cannot be confirmed by a code: they are gone.
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT count(*) FROM outbox", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 0);
  sqlite3_finalize(q);
  sqlite3_close(h);
}

TEST(AccountsSqliteSchema, AFileOfANewerServiceIsNotTouched) {
  const std::string db = temp_db("newer");
  {
    accounts::SqliteAccountStore store(db, 0);
  }
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(h);
  EXPECT_THROW(accounts::SqliteAccountStore(db, 0), accounts::StoreError);
}

}  // namespace
}  // namespace rf::test
