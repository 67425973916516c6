#pragma once
// The shared account store: PostgreSQL through a bounded pool (pg_pool.h), so that several
// service instances serve one player base. The same tables and rules as the SQLite store; a
// batch is one transaction on one leased connection, committed by commit() or, in the background,
// by commit_then() (answers wait for it either way: PostgreSQL's commit is on disk,
// synchronous_commit on). Reads outside a batch lease a connection for the one statement and see
// only what is committed. The schema steps in migrations/postgres are applied at start.
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "account_store.h"
#include "pg_pool.h"

namespace rf::accounts {

class PostgresAccountStore : public AccountStore {
 public:
  // Migrates the schema when `migrate` (the first store of an instance); throws StoreError.
  PostgresAccountStore(std::shared_ptr<PgPool> pool, bool migrate);
  ~PostgresAccountStore() override;
  PostgresAccountStore(const PostgresAccountStore&) = delete;
  PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

  StoreResult create_account(const std::string& name, const std::string& name_key, const std::string& email,
                             const std::string& hash, int64_t now_s, int64_t& id) override;
  std::optional<AccountRecord> find_by_key(const std::string& name_key) override;
  std::optional<AccountRecord> find_by_id(int64_t id) override;
  void set_password_hash(int64_t id, const std::string& hash) override;
  CustomData read_data(int64_t id) override;
  std::optional<AccountWithData> find_with_data(int64_t id) override;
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
  // Claims the row for this instance (its retry time moves past the claim), so that two instances
  // never send one message; an instance that dies with it leaves it due again after the claim.
  std::optional<OutboxRow> next_outbox(int64_t now_ms, uint32_t max_attempts) override;
  void delete_outbox(int64_t row_id) override;
  void postpone_outbox(int64_t row_id, uint32_t attempts, int64_t retry_at_ms) override;
  void purge_expired(int64_t now_s) override;
  bool in_batch() const override { return batch_.has_value(); }
  void commit() override;
  void rollback() override;
  bool lost_batch() override { return std::exchange(lost_batch_, false); }
  // With commit_in_background(): COMMIT is sent and its answer awaited on `io`, while the next
  // batch gathers on another connection (at most `max_in_flight` commits wait at once; past it, and
  // without a loop, commit_then() waits for the commit itself).
  void commit_then(Committed done) override;
  void finish_commits() override;
  void commit_in_background(boost::asio::io_context& io, uint32_t max_in_flight) {
    io_ = &io;
    max_in_flight_ = max_in_flight;
  }

  static constexpr int64_t kOutboxClaimMs = 15 * 60 * 1000;

 private:
  // A statement that reads: on the batch's connection when one is open (it sees the batch's own
  // writes), else on a connection leased for it alone.
  PgResult read(const std::string& sql, const std::vector<PgParam>& params);
  // A statement that writes, in the open batch; the first one opens it (BEGIN sent along).
  PgResult write(const std::string& sql, const std::vector<PgParam>& params);

  struct InFlight;
  // Reads what the server answered to a background COMMIT; true once it is all there.
  static bool collect(InFlight& c, bool wait);
  void watch(std::shared_ptr<InFlight> c);
  void complete(const std::shared_ptr<InFlight>& c);

  std::shared_ptr<PgPool> pool_;
  std::optional<PgPool::Lease> batch_;
  bool lost_batch_ = false;
  boost::asio::io_context* io_ = nullptr;
  uint32_t max_in_flight_ = 0;
  std::list<std::shared_ptr<InFlight>> in_flight_;
};

// Applies the schema steps the database lacks, in one transaction; throws StoreError naming the
// versions when the database is newer than this service.
void migrate_postgres(PgConnection& c);
// The schema version this service's steps lead to.
int postgres_schema_version();

}  // namespace rf::accounts
