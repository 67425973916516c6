#pragma once
// The embedded account store: one SQLite file, WAL with synchronous=FULL (a committed batch
// survives the process being killed, and power loss), a busy timeout for other writers of the
// file, and every statement prepared once with bound parameters. Opening a file written by an
// older service upgrades its schema in place, keeping its rows.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "account_store.h"

namespace rf::accounts {

class SqliteAccountStore : public AccountStore {
 public:
  // ":memory:" for a throwaway store. Throws StoreError when the file cannot be opened.
  SqliteAccountStore(const std::string& path, uint32_t busy_timeout_ms);
  ~SqliteAccountStore() override;
  SqliteAccountStore(const SqliteAccountStore&) = delete;
  SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

  StoreResult create_account(const std::string& name, const std::string& name_key, const std::string& email,
                             const std::string& hash, int64_t now_s, int64_t& id) override;
  std::optional<AccountRecord> find_by_key(const std::string& name_key) override;
  std::optional<AccountRecord> find_by_id(int64_t id) override;
  void set_password_hash(int64_t id, const std::string& hash) override;
  CustomData read_data(int64_t id) override;
  StoreResult merge_data(int64_t id, const CustomData& entries, size_t max_entries) override;
  void put_session(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) override;
  std::optional<SessionRecord> find_session(const std::string& token_hash, int64_t now_s) override;
  void delete_session(const std::string& token_hash) override;
  void delete_sessions_of(int64_t id) override;
  void put_refresh(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) override;
  std::optional<RefreshRecord> find_refresh(const std::string& token_hash, int64_t now_s) override;
  void spend_refresh(const std::string& token_hash) override;
  void delete_family(int64_t family) override;
  void put_reset(int64_t id, const ResetRecord& reset, const OutboxMail& mail, int64_t now_s) override;
  std::optional<ResetRecord> find_reset(int64_t id, int64_t now_s) override;
  void set_reset_tries(int64_t id, int32_t tries_left) override;
  void delete_reset(int64_t id) override;
  std::optional<OutboxRow> next_outbox(int64_t now_ms, uint32_t max_attempts) override;
  void delete_outbox(int64_t row_id) override;
  void postpone_outbox(int64_t row_id, uint32_t attempts, int64_t retry_at_ms) override;
  void purge_expired(int64_t now_s) override;
  bool in_batch() const override { return in_batch_; }
  void commit() override;
  void rollback() override;
  bool lost_batch() override { return std::exchange(lost_batch_, false); }

  // Rows waiting in the outbox (tests and operators).
  int64_t outbox_size();

 private:
  struct Statement;
  Statement& prepare(const char* sql);
  void exec(const char* sql);
  int schema_version();
  void migrate();
  void begin();
  std::optional<AccountRecord> read_account(Statement& s);

  sqlite3* db_ = nullptr;
  bool in_batch_ = false;
  bool lost_batch_ = false;
  std::vector<std::unique_ptr<Statement>> statements_;
};

}  // namespace rf::accounts
