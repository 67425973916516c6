#include "account_api.h"

#include "email_address.h"
#include "reset_code.h"
#include "reset_mail.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

namespace rf::accounts {
namespace {

using nlohmann::json;

struct BadInput {
  std::string code, message;
  int status = 400;
};

constexpr const char* kRealm = "Bearer realm=\"ringfire-accounts\"";

// Folds ASCII letters for rate-limit keys, so that "Bob" and "bob" draw on one budget.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "application/json", in any case, with or without parameters ("; charset=utf-8").
bool is_json_type(const std::string& content_type) {
  std::string type = lower(content_type.substr(0, content_type.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return type == "application/json";
}

// Parses a request's JSON object body; deeper nesting than `max_depth` is refused while parsing,
// so a hostile body never reaches the recursive parts of the library.
json parse_object(const ApiRequest& r, uint32_t max_depth) {
  const std::string& body = r.body;
  if (body.empty()) throw BadInput{"bad_json", "the request needs a JSON object body"};
  if (!is_json_type(r.content_type))
    throw BadInput{"unsupported_media_type", "the body must be sent as Content-Type: application/json", 415};
  json doc;
  try {
    doc = json::parse(body, [max_depth](int depth, json::parse_event_t, json&) {
      if (depth > static_cast<int>(max_depth)) throw BadInput{"too_deep", "the JSON body is nested too deeply"};
      return true;
    });
  } catch (const json::exception&) {
    throw BadInput{"bad_json", "the body is not valid JSON"};
  }
  if (!doc.is_object()) throw BadInput{"bad_json", "the body must be a JSON object"};
  return doc;
}

// A missing field and one of another type, null included, give the same error. An empty string
// passes, so callers check lengths themselves.
std::string string_field(const json& doc, const char* name) {
  const auto it = doc.find(name);
  if (it == doc.end() || !it->is_string())
    throw BadInput{"bad_field", std::string("\"") + name + "\" must be a string"};
  return it->get<std::string>();
}

// The index of a hero key ("hero0", "hero12"; no sign, no leading zero), or -1.
long hero_index(const std::string& key) {
  static const std::string kHero = "hero";
  if (key.size() <= kHero.size() || key.size() > kHero.size() + 6 || key.compare(0, kHero.size(), kHero) != 0) return -1;
  const std::string digits = key.substr(kHero.size());
  if (digits.size() > 1 && digits[0] == '0') return -1;
  long n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// At most `max` bytes of `s`, cut before a UTF-8 sequence so the rest stays valid text.
std::string clip_utf8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end) + "...";
}

// A refusal that names the key it is about, in the body and in the message.
struct KeyRefusal {
  std::string code, key, message;
};

// A string field that may be absent or null (both read as empty).
std::string optional_string_field(const json& doc, const char* name) {
  const auto it = doc.find(name);
  if (it == doc.end() || it->is_null()) return {};
  if (!it->is_string()) throw BadInput{"bad_field", std::string("\"") + name + "\" must be a string"};
  return it->get<std::string>();
}

// Returns the client's token, 32 random bytes as 64 hex digits, and puts the 32-byte digest to
// store into `hash`. The digest is taken over the raw bytes, not the hex text; token_key must keep
// doing the same or no issued token will be found again.
std::string random_token(std::string& hash) {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, raw, sizeof raw, nullptr, 0);
  hash.assign(reinterpret_cast<char*>(digest), sizeof digest);
  sodium_memzero(raw, sizeof raw);
  return std::string(hex, sizeof raw * 2);
}

// A family id for a new login: random, so that nothing about other logins can be read from it.
int64_t new_family() {
  int64_t id = 0;
  while (id == 0) {
    randombytes_buf(&id, sizeof id);
    id &= INT64_MAX;
  }
  return id;
}

// The stored key of a token given by a client: its hash, or empty when it is not 64 hex digits.
std::string token_key(const std::string& hex) {
  unsigned char raw[32];
  size_t len = 0;
  if (hex.size() != 64 || sodium_hex2bin(raw, sizeof raw, hex.data(), hex.size(), nullptr, &len, nullptr) != 0 ||
      len != sizeof raw)
    return {};
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, raw, sizeof raw, nullptr, 0);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The scheme is matched without regard to case ("bearer x" is "Bearer x"), then one or more spaces.
std::string bearer_key(const ApiRequest& r) {
  static const std::string kBearer = "bearer";
  const std::string& a = r.authorization;
  if (a.size() <= kBearer.size() || lower(a.substr(0, kBearer.size())) != kBearer || a[kBearer.size()] != ' ')
    return {};
  const size_t token = a.find_first_not_of(' ', kBearer.size());
  return token == std::string::npos ? std::string() : token_key(a.substr(token));
}

// The result carries its own salt and cost settings, so a check needs nothing but this string.
// Empty means hashing failed, usually because the memory could not be had.
std::string hash_password(const std::string& password, uint64_t ops, size_t mem) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return {};
  return out;
}

// Builds the JSON answer for any status; error() goes through it too.
ApiResponse ok(int status, const json& body) { return {status, body.dump(), "application/json"}; }

// Waits come in whole seconds, at least one, never shorter than the real one.
uint32_t whole_seconds(int64_t ms) { return uint32_t(std::max<int64_t>(1, (ms + 999) / 1000)); }

ApiResponse busy(const std::string& message) {
  ApiResponse r = AccountApi::error(503, "busy", message);
  r.retry_after_s = 1;  // the queue is hashes of a fraction of a second each
  return r;
}

bool has_header(const ApiResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (lower(k) == lower(name)) return true;
  return false;
}

}  // namespace

ApiResponse AccountApi::error(int status, const std::string& code, const std::string& message) {
  return ok(status, json{{"error", code}, {"message", message}});
}

ApiResponse AccountApi::method_not_allowed(const std::string& method, const std::string& allow) {
  ApiResponse r = error(405, "method_not_allowed", "this path does not take " + method.substr(0, 16));
  r.headers.emplace_back("Allow", allow);
  return r;
}

AccountApi::AccountApi(const ApiSettings& settings, AccountStore& store, HashRunner& hasher, ApiStats& stats,
                       Clock clock)
    : settings_(settings),
      store_(store),
      hasher_(hasher),
      stats_(stats),
      clock_(std::move(clock)),
      login_throttle_(settings.login_throttle),
      address_hashes_(settings.hash_requests_per_address, settings.max_tracked_keys),
      account_resets_(settings.resets_per_account, settings.max_tracked_keys),
      address_refreshes_(settings.refreshes_per_address, settings.max_tracked_keys),
      address_registrations_(settings.registrations_per_address, settings.max_tracked_keys) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  dummy_hash_ = hash_password(std::string(reinterpret_cast<char*>(raw), sizeof raw), settings_.hash_opslimit,
                              settings_.hash_memlimit);
  if (dummy_hash_.empty()) throw std::runtime_error("password hashing failed (memory limit too high?)");
}

// Milliseconds, as the rate limiters take them. Times given to the store are in whole seconds,
// hence the division by 1000 at those calls.
int64_t AccountApi::now_ms() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void AccountApi::maintain() {
  store_.purge_expired(now_ms() / 1000);
  login_failures_->forget_quiet(now_ms());
}

void AccountApi::handle(const ApiRequest& r, Reply reply) {
  ++stats_.requests;
  auto answered = std::make_shared<bool>(false);
  Reply counted = [this, answered, reply = std::move(reply)](ApiResponse resp) {
    if (*answered) return;
    *answered = true;
    // Every 401 names the scheme that would do (a bad token says so with error=).
    if (resp.status == 401 && !has_header(resp, "WWW-Authenticate")) resp.headers.emplace_back("WWW-Authenticate", kRealm);
    if (resp.status < 300)
      ++stats_.status_2xx;
    else if (resp.status < 500)
      ++stats_.status_4xx;
    else
      ++stats_.status_5xx;
    reply(std::move(resp));
  };
  const std::string path = r.target.substr(0, r.target.find('?'));
  struct Route {
    const char* method;
    const char* path;
    void (AccountApi::*run)(const ApiRequest&, Reply);
  };
  static const Route kRoutes[] = {
      {"POST", "/v1/register", &AccountApi::do_register},
      {"POST", "/v1/login", &AccountApi::do_login},
      {"GET", "/v1/me", &AccountApi::do_me},
      {"PATCH", "/v1/me/data", &AccountApi::do_patch_data},
      {"POST", "/v1/session/refresh", &AccountApi::do_refresh},
      {"POST", "/v1/logout", &AccountApi::do_logout},
      {"POST", "/v1/password-reset", &AccountApi::do_reset},
      {"POST", "/v1/password-reset/confirm", &AccountApi::do_reset_confirm},
  };
  // HEAD is GET without the body (the HTTP side leaves it out).
  const std::string method = r.method == "HEAD" ? std::string("GET") : r.method;
  std::string allow;
  for (const Route& route : kRoutes) {
    if (path != route.path) continue;
    allow += (allow.empty() ? "" : ", ") + std::string(route.method) + (route.method == std::string("GET") ? ", HEAD" : "");
    if (method != route.method) continue;
    try {
      (this->*route.run)(r, counted);
    } catch (const BadInput& bad) {
      ++stats_.bad_input;
      ApiResponse refusal = error(bad.status, bad.code, bad.message);
      if (bad.status == 415) refusal.headers.emplace_back("Accept", "application/json");
      counted(std::move(refusal));
    } catch (const KeyRefusal& bad) {
      ++stats_.bad_input;
      counted(ok(400, json{{"error", bad.code}, {"key", bad.key}, {"message", bad.message}}));
    } catch (const StoreError&) {
      store_.rollback();
      counted(error(503, "store_unavailable", "the account store cannot be reached; try again"));
    } catch (const std::exception&) {
      // Nothing a client sends should get here; if it does, the service answers and carries on.
      counted(error(500, "internal", "the request could not be handled"));
    }
    return;
  }
  if (!allow.empty())
    counted(method_not_allowed(r.method, allow));
  else
    counted(error(404, "not_found", "no such route"));
}

UserName AccountApi::user_name(const std::string& typed) const {
  return normalise_user_name(typed, {settings_.min_name_chars, settings_.max_name_chars, settings_.max_name_bytes});
}

// Checks length alone, in bytes: an "é" in UTF-8 counts as two.
bool AccountApi::check_password(const std::string& password, std::string& why) const {
  if (password.size() < settings_.min_password_bytes || password.size() > settings_.max_password_bytes) {
    why = "passwords are " + std::to_string(settings_.min_password_bytes) + " to " +
          std::to_string(settings_.max_password_bytes) + " bytes";
    return false;
  }
  return true;
}

bool AccountApi::spend_or_refuse(RateLimiter& limiter, const std::string& key, const std::string& message,
                                 const Reply& reply) {
  const int64_t now = now_ms();
  if (limiter.spend(key, now)) return true;
  ApiResponse refusal = error(429, "rate_limited", message);
  refusal.retry_after_s = whole_seconds(limiter.wait_ms(key, now));
  reply(std::move(refusal));
  return false;
}

bool AccountApi::hash_allowed(const ApiRequest& r, const Reply& reply) {
  return spend_or_refuse(address_hashes_, r.peer, "too many attempts from this address; wait a little", reply);
}

std::optional<SessionRecord> AccountApi::authorise(const ApiRequest& r, const Reply& reply) {
  const std::string key = bearer_key(r);
  const std::optional<SessionRecord> session = key.empty() ? std::nullopt : store_.find_session(key, now_ms() / 1000);
  if (!session) {
    ApiResponse refusal = error(401, "unauthorised", "log in first: no live session for this token");
    // A token that was sent but is not live: the client should renew or log in again.
    if (!r.authorization.empty())
      refusal.headers.emplace_back("WWW-Authenticate", std::string(kRealm) + ", error=\"invalid_token\"");
    reply(std::move(refusal));
  }
  return session;
}

ApiResponse AccountApi::issue_session(const AccountRecord& a, int64_t family) {
  const int64_t now_s = now_ms() / 1000;
  std::string session_key, refresh_key;
  const std::string token = random_token(session_key);
  const std::string refresh = random_token(refresh_key);
  store_.put_session(session_key, a.id, family, now_s + settings_.session_ttl_s);
  store_.put_refresh(refresh_key, a.id, family, now_s + settings_.refresh_ttl_s);
  return account_body(a, store_.read_data(a.id), token, refresh);
}

ApiResponse AccountApi::account_body(const AccountRecord& a, const CustomData& data, const std::string& token,
                                     const std::string& refresh) const {
  json out{{"id", a.id}, {"username", a.name}, {"presence", "Playing"}, {"data", json::object()}};
  // Only what an update may send back: entries stored before values were checked (other keys, gold
  // below 0, a hero at 2) would otherwise come back in the client's next upload and make it refused
  // whole. Unknown keys are left out, known ones brought into their range; the rows stay as they are.
  for (const auto& [k, v] : data) {
    const long hero = hero_index(k);
    if (k == "gold")
      out["data"][k] = std::clamp<int64_t>(v, 0, settings_.max_gold);
    else if (hero >= 0 && hero < long(settings_.hero_keys))
      out["data"][k] = v > 0 ? 1 : 0;
  }
  if (!token.empty()) out["token"] = token;
  if (!refresh.empty()) {
    out["refresh"] = refresh;
    out["refresh_expires_in"] = settings_.refresh_ttl_s;
  }
  return ok(200, out);
}

void AccountApi::do_register(const ApiRequest& r, Reply reply) {
  const json doc = parse_object(r, settings_.max_json_depth);
  const UserName user = user_name(string_field(doc, "username"));
  std::string password = string_field(doc, "password");
  // Optional: without one, the account simply cannot be reset by mail.
  const std::string email = optional_string_field(doc, "email");
  std::string why;
  if (!user.ok) throw BadInput{"bad_username", user.why};
  if (!check_password(password, why)) throw BadInput{"bad_password", why};
  if (!email.empty() && !plausible_email(email, settings_.max_email_bytes))
    throw BadInput{"bad_email", "an e-mail address is name@domain.tld, without spaces, at most " +
                                    std::to_string(settings_.max_email_bytes) + " bytes (or leave it empty)"};
  // Both limits before the lookup: past them a taken name and a free one answer alike.
  if (!spend_or_refuse(address_registrations_, r.peer, "too many registrations from this address; wait a little",
                       reply))
    return;
  if (!hash_allowed(r, reply)) return;
  if (store_.find_by_key(user.key)) {
    reply(error(409, "name_taken", "that user name is taken"));
    return;
  }
  auto hash = std::make_shared<std::string>();
  auto shared_password = std::make_shared<std::string>(std::move(password));
  const uint64_t ops = settings_.hash_opslimit;
  const size_t mem = settings_.hash_memlimit;
  const bool queued = hasher_.submit(
      [hash, shared_password, ops, mem] {
        *hash = hash_password(*shared_password, ops, mem);
        sodium_memzero(shared_password->data(), shared_password->size());
      },
      [this, hash, user, email, reply] {
        try {
          if (hash->empty()) return reply(busy("the service cannot hash now; try again"));
          int64_t id = 0;
          if (store_.create_account(user.name, user.key, email, *hash, now_ms() / 1000, id) == StoreResult::Taken)
            return reply(error(409, "name_taken", "that user name is taken"));
          ++stats_.registrations;
          reply(ok(201, json{{"id", id}, {"username", user.name}}));
        } catch (const StoreError&) {
          store_.rollback();
          reply(error(503, "store_unavailable", "the account store cannot be reached; try again"));
        }
      });
  if (!queued) {
    ++stats_.hash_busy;
    reply(busy("too many logins at once; try again shortly"));
  }
}

void AccountApi::do_login(const ApiRequest& r, Reply reply) {
  const json doc = parse_object(r, settings_.max_json_depth);
  const std::string typed = string_field(doc, "username");
  auto password = std::make_shared<std::string>(string_field(doc, "password"));
  const UserName user = user_name(typed);
  // A name that cannot exist is still throttled and hashed like one that might.
  const std::string account_key = user.ok ? user.key : lower(typed);
  const int64_t now = now_ms();
  // The pair's wait first, so that a run of guesses never reaches the hasher. Known and unknown
  // names are throttled alike, so the answer tells nothing about which names exist.
  if (const int64_t wait = login_failures_->wait_ms(account_key, r.peer, now); wait > 0) {
    ++stats_.logins_limited;
    const uint32_t seconds = whole_seconds(wait);
    ApiResponse slow = ok(429, json{{"error", "slow_down"},
                                    {"message", "too many failed logins; try again in " + std::to_string(seconds) + " s"},
                                    {"retry_after", seconds}});
    slow.retry_after_s = seconds;
    return reply(std::move(slow));
  }
  if (!hash_allowed(r, reply)) return;
  std::optional<AccountRecord> account;
  // Out-of-range input is checked against the dummy like an unknown name, so it answers the same.
  if (user.ok && password->size() <= settings_.max_password_bytes) account = store_.find_by_key(user.key);
  auto stored = std::make_shared<std::string>(account ? account->password_hash : dummy_hash_);
  auto verdict = std::make_shared<bool>(false);
  auto rehash = std::make_shared<std::string>();
  const bool known = account.has_value();
  const uint64_t ops = settings_.hash_opslimit;
  const size_t mem = settings_.hash_memlimit;
  const size_t max_password = settings_.max_password_bytes;
  // Counted as failed until the hash says otherwise, so parallel guesses cannot all slip past the wait.
  login_failures_->attempted(account_key, r.peer, now);
  const bool queued = hasher_.submit(
      [password, stored, verdict, rehash, known, ops, mem, max_password] {
        const std::string& p = password->size() <= max_password ? *password : std::string();
        *verdict = crypto_pwhash_str_verify(stored->c_str(), p.data(), p.size()) == 0 && known;
        if (*verdict && crypto_pwhash_str_needs_rehash(stored->c_str(), ops, mem) != 0)
          *rehash = hash_password(*password, ops, mem);
        sodium_memzero(password->data(), password->size());
      },
      [this, verdict, rehash, account, account_key, peer = r.peer, reply] {
        try {
          if (!*verdict) {
            ++stats_.logins_failed;
            return reply(error(401, "invalid_credentials", "user name or password is wrong"));
          }
          login_failures_->succeeded(account_key, peer);
          if (!rehash->empty()) store_.set_password_hash(account->id, *rehash);
          ++stats_.logins_ok;
          reply(issue_session(*account, new_family()));
        } catch (const StoreError&) {
          store_.rollback();
          reply(error(503, "store_unavailable", "the account store cannot be reached; try again"));
        }
      });
  if (!queued) {
    login_failures_->withdrawn(account_key, r.peer);
    ++stats_.hash_busy;
    reply(busy("too many logins at once; try again shortly"));
  }
}

void AccountApi::do_me(const ApiRequest& r, Reply reply) {
  const std::optional<SessionRecord> session = authorise(r, reply);
  if (!session) return;
  const std::optional<AccountStore::AccountWithData> a = store_.find_with_data(session->account_id);
  if (!a) return reply(error(401, "unauthorised", "the account of this session is gone"));
  reply(account_body(a->account, a->data));
}

void AccountApi::do_patch_data(const ApiRequest& r, Reply reply) {
  const std::optional<SessionRecord> session = authorise(r, reply);
  if (!session) return;
  const int64_t id = session->account_id;
  const json doc = parse_object(r, settings_.max_json_depth);
  if (doc.size() > settings_.max_patch_entries)
    throw BadInput{"too_many_entries", "at most " + std::to_string(settings_.max_patch_entries) + " entries per update"};
  // Every entry is checked before anything is written, so a refused update leaves no part behind.
  CustomData entries;
  for (const auto& [key, value] : doc.items()) entries[key] = checked_value(key, value);
  if (store_.merge_data(id, entries, settings_.max_data_entries) == StoreResult::TooManyEntries)
    throw BadInput{"too_many_entries", "an account holds at most " + std::to_string(settings_.max_data_entries) +
                                           " data entries"};
  ++stats_.updates;
  const std::optional<AccountStore::AccountWithData> a = store_.find_with_data(id);
  if (!a) return reply(error(401, "unauthorised", "the account of this session is gone"));
  reply(account_body(a->account, a->data));
}

void AccountApi::do_refresh(const ApiRequest& r, Reply reply) {
  const json doc = parse_object(r, settings_.max_json_depth);
  const std::string key = token_key(string_field(doc, "refresh"));
  if (!spend_or_refuse(address_refreshes_, r.peer, "too many refreshes from this address; wait a little", reply))
    return;
  const ApiResponse refused = error(401, "invalid_refresh", "that refresh token is not valid; log in again");
  const std::optional<RefreshRecord> found = key.empty() ? std::nullopt : store_.find_refresh(key, now_ms() / 1000);
  if (!found) return reply(refused);
  if (found->spent) {
    // A spent token comes back only if someone kept a copy: end the whole login, thief and owner alike.
    ++stats_.refresh_reuses;
    store_.delete_family(found->family);
    return reply(refused);
  }
  const std::optional<AccountRecord> a = store_.find_by_id(found->account_id);
  if (!a) return reply(refused);
  store_.spend_refresh(key);
  ++stats_.refreshes;
  reply(issue_session(*a, found->family));
}

int32_t AccountApi::checked_value(const std::string& key, const json& value) const {
  const long hero = hero_index(key);
  const bool is_gold = key == "gold";
  const std::string shown = "\"" + clip_utf8(key, 40) + "\"";
  if (!is_gold && (hero < 0 || hero >= long(settings_.hero_keys)))
    throw KeyRefusal{"unknown_key", key,
                     shown + " is not kept: the keys are \"gold\" and \"hero0\" to \"hero" +
                         std::to_string(settings_.hero_keys - 1) + "\""};
  const int64_t most = is_gold ? int64_t(settings_.max_gold) : 1;
  const bool whole = value.is_number_integer() || value.is_number_unsigned();
  const bool fits = whole && (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t(most)
                                                         : value.get<int64_t>() >= 0 && value.get<int64_t>() <= most);
  if (!fits)
    throw KeyRefusal{"bad_value", key,
                     shown + (is_gold ? " must be a whole number from 0 to " + std::to_string(most) : " must be 0 or 1")};
  return static_cast<int32_t>(value.get<int64_t>());
}

void AccountApi::do_logout(const ApiRequest& r, Reply reply) {
  const std::optional<SessionRecord> session = authorise(r, reply);
  if (!session) return;
  store_.delete_session(bearer_key(r));
  store_.delete_family(session->family);
  reply(ok(200, json{{"presence", "Offline"}}));
}

void AccountApi::do_reset(const ApiRequest& r, Reply reply) {
  const json doc = parse_object(r, settings_.max_json_depth);
  const std::string name = string_field(doc, "username");
  if (!hash_allowed(r, reply)) return;
  // The same answer, before any lookup, whether or not the account exists or has an address: no
  // answer, nor its timing, tells which names are accounts.
  reply(ok(202, json{{"status", "accepted"}, {"message", "if that account exists, a reset message is on its way"}}));
  const UserName user = user_name(name);
  if (!user.ok || !account_resets_.spend(user.key, now_ms())) return;
  if (reset_sink_) {
    reset_sink_(user.key);  // a full queue drops it, as a crash would: the player asks again
    return;
  }
  const std::optional<AccountRecord> a = store_.find_by_key(user.key);
  if (!a || a->email.empty()) return;
  const std::string code = new_reset_code();
  const int64_t now = now_ms() / 1000;
  const ResetRecord reset{reset_code_hash(a->id, code), now + settings_.reset_ttl_s, int32_t(settings_.reset_tries)};
  store_.put_reset(a->id, reset, reset_mail(a->email, a->name, code, settings_.reset_ttl_s), now);
  ++stats_.resets_requested;
}

void AccountApi::do_reset_confirm(const ApiRequest& r, Reply reply) {
  const json doc = parse_object(r, settings_.max_json_depth);
  const UserName user = user_name(string_field(doc, "username"));
  const std::string code = typed_reset_code(string_field(doc, "code"));
  auto password = std::make_shared<std::string>(string_field(doc, "password"));
  std::string why;
  if (!check_password(*password, why)) throw BadInput{"bad_password", why};
  if (!hash_allowed(r, reply)) return;
  // One answer for a wrong, expired, used or worn-out code and for a name that has none.
  const ApiResponse refused =
      error(400, "invalid_code", "that reset code is not valid: it is wrong, used, expired or was tried too often");
  const std::optional<AccountRecord> a = user.ok && !code.empty() ? store_.find_by_key(user.key) : std::nullopt;
  const std::optional<ResetRecord> reset = a ? store_.find_reset(a->id, now_ms() / 1000) : std::nullopt;
  if (!reset) return reply(refused);
  const std::string given = reset_code_hash(a->id, code);
  if (reset->code_hash.size() != given.size() ||
      sodium_memcmp(given.data(), reset->code_hash.data(), given.size()) != 0) {
    // Each wrong code uses up a try; the last one voids the code.
    if (reset->tries_left <= 1)
      store_.delete_reset(a->id);
    else
      store_.set_reset_tries(a->id, reset->tries_left - 1);
    return reply(refused);
  }
  auto hash = std::make_shared<std::string>();
  const uint64_t ops = settings_.hash_opslimit;
  const size_t mem = settings_.hash_memlimit;
  const int64_t id = a->id;
  const bool queued = hasher_.submit(
      [hash, password, ops, mem] {
        *hash = hash_password(*password, ops, mem);
        sodium_memzero(password->data(), password->size());
      },
      [this, hash, id, given, refused, reply] {
        try {
          // Looked at again: another request may have used or voided the code while this one hashed.
          const std::optional<ResetRecord> still = store_.find_reset(id, now_ms() / 1000);
          if (!still || still->code_hash != given) return reply(refused);
          if (hash->empty()) return reply(busy("the service cannot hash now; try again"));
          store_.delete_reset(id);
          store_.set_password_hash(id, *hash);
          store_.delete_sessions_of(id);  // and every refresh token: whoever held them must log in again
          ++stats_.resets_done;
          reply(ok(200, json{{"status", "changed"}}));
        } catch (const StoreError&) {
          store_.rollback();
          reply(error(503, "store_unavailable", "the account store cannot be reached; try again"));
        }
      });
  if (!queued) {
    ++stats_.hash_busy;
    reply(busy("too many requests at once; try again shortly"));
  }
}

}  // namespace rf::accounts
