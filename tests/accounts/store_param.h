#pragma once
// The service's tests run against both stores: a suite derived from StoreTest and instantiated
// with store_kinds() runs each test once on SQLite and once on PostgreSQL (a server of this test
// process, tests/support/postgres_server.h, one fresh database per temp_db()). The PostgreSQL run
// is skipped, saying why, only when the PostgreSQL binaries are missing.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>

#include "tests/support/postgres_server.h"

namespace rf::test {

enum class StoreKind { sqlite, postgres };

inline StoreKind& current_store() {
  static StoreKind kind = StoreKind::sqlite;
  return kind;
}

// Started on first use, stopped when the test process ends.
inline PostgresServer& postgres_server() {
  static PostgresServer server;
  return server;
}

// A fresh database on the test server, named after the test's own name for the store.
inline std::string fresh_postgres_db(const std::string& name) {
  static std::atomic<int> serial{0};
  std::string db = "t" + std::to_string(++serial) + "_";
  for (const char c : name) db += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '_';
  db = db.substr(0, 60);
  EXPECT_TRUE(postgres_server().create_database(db)) << db;
  return postgres_server().url(db);
}

class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    current_store() = GetParam();
    if (GetParam() != StoreKind::postgres) return;
    if (!postgres_server().installed()) GTEST_SKIP() << "PostgreSQL is not installed here: " << postgres_server().why_not();
    ASSERT_TRUE(postgres_server().available()) << postgres_server().why_not();
  }
  void TearDown() override { current_store() = StoreKind::sqlite; }
};

inline auto store_kinds() { return ::testing::Values(StoreKind::sqlite, StoreKind::postgres); }
inline std::string store_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::sqlite ? "sqlite" : "postgres";
}

}  // namespace rf::test
