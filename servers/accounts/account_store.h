#pragma once
// Where accounts, their custom data, sessions and password resets are kept. The service talks to
// this interface only, so a shared database can later serve several service instances; SQLite is
// the embedded default. Writes join an open batch; commit() makes every write since the last
// commit durable at once (group commit: one disk flush for many requests). Throws StoreError.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace rf::accounts {

using CustomData = std::map<std::string, int32_t>;

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AccountRecord {
  int64_t id = 0;
  std::string name;  // as shown (NFKC); unique by its key, the NFKC case fold (user_name.h)
  std::string email;
  std::string password_hash;  // Argon2id string
};

enum class [[nodiscard]] StoreResult { Ok, Taken, TooManyEntries, Missing };

// A family is every session and refresh token that descend from one login; it ends as a whole.
struct SessionRecord {
  int64_t account_id = 0;
  int64_t family = 0;  // 0: a session made before families existed (it ends alone)
};

struct ResetRecord {
  std::string code_hash;
  int64_t expires_s = 0;
  int32_t tries_left = 0;
};

struct OutboxMail {
  std::string recipient, subject, body;  // body: plain UTF-8 text
};

struct OutboxRow {
  int64_t id = 0;
  OutboxMail mail;
  uint32_t attempts = 0;
};

struct RefreshRecord {
  int64_t account_id = 0;
  int64_t family = 0;
  bool spent = false;  // already exchanged once: presenting it again means it was stolen
};

class AccountStore {
 public:
  virtual ~AccountStore() = default;

  // Taken when another account has the same name key.
  virtual StoreResult create_account(const std::string& name, const std::string& name_key, const std::string& email,
                                     const std::string& hash, int64_t now_s, int64_t& id) = 0;
  virtual std::optional<AccountRecord> find_by_key(const std::string& name_key) = 0;
  virtual std::optional<AccountRecord> find_by_id(int64_t id) = 0;
  virtual void set_password_hash(int64_t id, const std::string& hash) = 0;

  virtual CustomData read_data(int64_t id) = 0;
  // The account with its custom data: one lookup where the store can (a round trip saved on a
  // networked database), else the two above.
  struct AccountWithData {
    AccountRecord account;
    CustomData data;
  };
  virtual std::optional<AccountWithData> find_with_data(int64_t id) {
    std::optional<AccountRecord> a = find_by_id(id);
    if (!a) return std::nullopt;
    return AccountWithData{std::move(*a), read_data(id)};
  }
  // Merges by key; refuses (writing nothing) when the account would hold more than max_entries.
  virtual StoreResult merge_data(int64_t id, const CustomData& entries, size_t max_entries) = 0;

  // Tokens are kept only as their hash (a 32-byte key).
  virtual void put_session(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) = 0;
  virtual std::optional<SessionRecord> find_session(const std::string& token_hash, int64_t now_s) = 0;
  virtual void delete_session(const std::string& token_hash) = 0;
  // Every session and refresh token of the account (a password change).
  virtual void delete_sessions_of(int64_t id) = 0;

  // Refresh tokens: a spent one is kept until it expires, so that its reuse can be seen.
  virtual void put_refresh(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) = 0;
  virtual std::optional<RefreshRecord> find_refresh(const std::string& token_hash, int64_t now_s) = 0;
  virtual void spend_refresh(const std::string& token_hash) = 0;
  // Every session and refresh token of one login.
  virtual void delete_family(int64_t family) = 0;

  // A reset code (its hash) and the mail that carries it, queued in the outbox; replaces any earlier
  // code of the account.
  virtual void put_reset(int64_t id, const ResetRecord& reset, const OutboxMail& mail, int64_t now_s) = 0;
  // The account's unexpired code, if it has one with tries left.
  virtual std::optional<ResetRecord> find_reset(int64_t id, int64_t now_s) = 0;
  virtual void set_reset_tries(int64_t id, int32_t tries_left) = 0;
  virtual void delete_reset(int64_t id) = 0;

  // The outbox: mail waiting for the mailer. A row goes only once a server has accepted it.
  // The due row tried least recently (retry_at_ms <= now_ms) with fewer than max_attempts tries.
  virtual std::optional<OutboxRow> next_outbox(int64_t now_ms, uint32_t max_attempts) = 0;
  virtual void delete_outbox(int64_t row_id) = 0;
  virtual void postpone_outbox(int64_t row_id, uint32_t attempts, int64_t retry_at_ms) = 0;

  virtual void purge_expired(int64_t now_s) = 0;

  virtual bool in_batch() const = 0;
  virtual void commit() = 0;
  // Commits the open batch and calls `done` (empty on success, else the reason) once it is durable.
  // A store that can commits in the background, so that the next batch is gathered meanwhile;
  // `done` then runs later on the caller's event loop. By default: commit() at once.
  using Committed = std::function<void(const std::string& error)>;
  virtual void commit_then(Committed done) {
    try {
      commit();
    } catch (const StoreError& e) {
      return done(e.what());
    }
    done({});
  }
  // Waits for every commit still in the background and runs its `done`.
  virtual void finish_commits() {}
  // Drops the open batch, other requests' writes included: their answers must not claim success.
  virtual void rollback() = 0;
  // Whether a batch was rolled back since the last call (which clears it).
  virtual bool lost_batch() = 0;
};

}  // namespace rf::accounts
