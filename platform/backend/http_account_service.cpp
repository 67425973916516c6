#include "platform/backend/http_account_service.h"

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/backend/http_transport.h"
#include "platform/backend/session_file.h"

namespace rf::backend {
namespace {

using nlohmann::json;

enum class Kind { Update, Register, LogIn, Reset, ResetConfirm, LogOut, Refresh };

struct Call {
  Kind kind = Kind::Update;
  std::string method, path, request_body;
  Reply done;
  unsigned generation = 0;  // the session's generation when the call was made
  std::string sent_token;   // the access token it carried
  bool resent = false;      // sent again after a renewal; a second 401 is final
  std::string response;
};

std::string dump(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

// The service's code, "message" and wait, else a plain description of the status.
CallResult refusal(long status, const std::string& body) {
  CallResult r{.error = "the accounts service answered " + std::to_string(status), .status = status};
  const json doc = json::parse(body, nullptr, false);
  if (!doc.is_object()) return r;
  if (const auto it = doc.find("message"); it != doc.end() && it->is_string()) r.error = it->get<std::string>();
  if (const auto it = doc.find("error"); it != doc.end() && it->is_string()) r.code = it->get<std::string>();
  if (const auto it = doc.find("retry_after"); it != doc.end() && it->is_number_integer())
    r.retry_after_s = static_cast<int>(std::clamp<int64_t>(it->get<int64_t>(), 0, 86400));
  return r;
}

CallResult transport_error(const HttpAnswer& answer) {
  switch (answer.failure) {
    case HttpFailure::too_large: return {.error = "the accounts service's answer is too large", .code = code::kBadAnswer};
    case HttpFailure::timed_out: return {.error = HttpAccountService::kTimedOut, .code = code::kTimedOut};
    default: return {.error = answer.error, .code = code::kUnreachable};
  }
}

// Entries that cannot be used are left out, not clamped or reported: 1.5, "7" and 3000000000 are
// all skipped. A missing or non-object "data" gives an empty table.
CustomData read_data(const json& doc) {
  CustomData out;
  const auto it = doc.find("data");
  if (it == doc.end() || !it->is_object()) return out;
  for (const auto& [key, value] : it->items())
    if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX)
      out[key] = static_cast<int32_t>(value.get<int64_t>());
  return out;
}

std::string string_field(const json& doc, const char* name) {
  const auto it = doc.find(name);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

struct HttpAccountService::Impl {
  HttpAccountSettings settings;
  bool usable = false;
  LocalUser user;
  CustomData stored;
  std::string token;    // the access token of this run's session
  std::string refresh;  // the session's refresh token, as kept in the file
  SessionFile file{""};
  std::string file_error;
  unsigned generation = 0;  // bumped by a log-out: answers to older calls no longer make a session
  size_t renewals = 0;
  bool renewing = false;
  std::vector<std::unique_ptr<Call>> parked;  // refused with 401, waiting for the renewal
  std::map<uint64_t, std::unique_ptr<Call>> calls;  // on their way, by the number of their sending
  uint64_t sent = 0;
  std::deque<std::pair<Reply, CallResult>> ready;
  std::unique_ptr<HttpTransport> transport;  // last: dropped first, with the answers it still owes

  void fail_later(Reply done, CallResult why) {
    if (done) ready.emplace_back(std::move(done), std::move(why));
  }

  void issue(Kind kind, const char* method, const std::string& path, std::string body, Reply done) {
    auto call = std::make_unique<Call>();
    call->kind = kind;
    call->method = method;
    call->path = path;
    call->request_body = std::move(body);
    call->done = std::move(done);
    call->generation = generation;
    start(std::move(call));
  }

  void start(std::unique_ptr<Call> call) {
    if (!usable) return fail_later(std::move(call->done), {.error = kNotInitialised, .code = code::kNotInitialised});
    if (calls.size() >= settings.max_pending)
      return fail_later(std::move(call->done), {.error = "too many account calls at once", .code = code::kClientBusy});
    call->sent_token = token;
    HttpRequest request{.method = call->method, .url = settings.url + call->path, .body = call->request_body,
                        .timeout_ms = settings.timeout_ms, .connect_timeout_ms = settings.connect_timeout_ms,
                        .max_response_bytes = settings.max_response_bytes};
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    const uint64_t id = ++sent;
    calls.emplace(id, std::move(call));
    transport->start(std::move(request), [this, id](HttpAnswer answer) { finish(id, std::move(answer)); });
  }

  void finish(uint64_t id, HttpAnswer answer) {
    auto it = calls.find(id);
    if (it == calls.end()) return;
    std::unique_ptr<Call> call = std::move(it->second);
    calls.erase(it);
    call->response = std::move(answer.body);
    const long status = answer.status;
    CallResult result;
    if (answer.failure != HttpFailure::none) {
      result = transport_error(answer);
    } else if (status >= 200 && status < 300) {
      result.ok = apply(*call);
      result.status = status;
      if (!result.ok) result = {.error = "the accounts service's answer is not understood", .code = code::kBadAnswer};
      // The service rotated the token it was shown, so the kept one is spent whether or not the answer was read.
      if (!result.ok && call->kind == Kind::Refresh) drop_refresh();
    } else {
      result = refusal(status, call->response);
      if (status == 401 && call->kind == Kind::Update) {
        if (renew_then_resend(call)) return;
        forget_session();
      }
      // The kept token is spent, expired or revoked: a later run must not present it again.
      if (status == 401 && call->kind == Kind::Refresh) drop_refresh();
    }
    if (call->kind == Kind::Refresh) renewal_ended(result);
    fail_later(std::move(call->done), std::move(result));
  }

  // A 401 on an authorised call while a refresh token is held: renew once, then send the call again.
  bool renew_then_resend(std::unique_ptr<Call>& call) {
    if (call->resent || refresh.empty() || call->generation != generation) return false;
    call->resent = true;
    if (!token.empty() && call->sent_token != token) {  // renewed since this call was sent
      start(std::move(call));
      return true;
    }
    parked.push_back(std::move(call));
    if (!renewing) renew({});
    return true;
  }

  void renew(Reply done) {
    renewing = true;
    ++renewals;
    issue(Kind::Refresh, "POST", "/v1/session/refresh", dump(json{{"refresh", refresh}}), std::move(done));
  }

  void renewal_ended(const CallResult& result) {
    renewing = false;
    std::vector<std::unique_ptr<Call>> waiting;
    waiting.swap(parked);
    for (auto& call : waiting) {
      if (result.ok)
        start(std::move(call));
      else
        fail_later(std::move(call->done), result);
    }
    if (!result.ok && result.status == 401) forget_session();
  }

  bool apply(const Call& call) {
    if (call.kind == Kind::Update) {
      const json doc = json::parse(call.response, nullptr, false);
      if (doc.is_object() && doc.contains("data")) stored = read_data(doc);
      return true;
    }
    if (call.kind != Kind::LogIn && call.kind != Kind::Refresh) return true;
    const json doc = json::parse(call.response, nullptr, false);
    if (!doc.is_object()) return false;
    const std::string access = string_field(doc, "token");
    const std::string name = string_field(doc, "username");
    if (access.empty() || name.empty()) return false;
    if (call.generation != generation) {
      // Logged out while this was on its way: end the session it made instead of taking it up.
      const std::string kept = token;
      token = access;
      issue(Kind::LogOut, "POST", "/v1/logout", "{}", {});
      token = kept;
      return true;
    }
    token = access;
    keep_refresh(string_field(doc, "refresh"));
    const auto id = doc.find("id");
    user.presence = Presence::Playing;
    user.id = id != doc.end() && id->is_number_integer() ? std::to_string(id->get<int64_t>())
              : id != doc.end() && id->is_string()     ? id->get<std::string>()
                                                        : std::string();
    user.user_name = name;
    user.custom_data = read_data(doc);
    stored = user.custom_data;
    return true;
  }

  // Stores the newest refresh token. One that cannot be stored takes the old file with it, since
  // the old token is spent now and presenting it would end the session.
  void keep_refresh(const std::string& fresh) {
    refresh = SessionFile::usable_token(fresh) ? fresh : std::string();
    std::string error;
    const bool kept = refresh.empty() ? file.remove(error) : file.write(refresh, error);
    if (!kept) {
      file_error = error;
      // Best effort not to keep a spent token; the first failure is the one reported.
      std::string ignored;
      (void)file.remove(ignored);
    }
  }

  void drop_refresh() {
    refresh.clear();
    std::string error;
    if (!file.remove(error)) file_error = error;
  }

  void forget_session() {
    token.clear();
    drop_refresh();
    user.presence = Presence::Offline;
  }
};

HttpAccountService::HttpAccountService(HttpAccountSettings settings)
    : HttpAccountService(std::move(settings), make_http_transport()) {}

HttpAccountService::HttpAccountService(HttpAccountSettings settings, std::unique_ptr<HttpTransport> transport)
    : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  while (!impl_->settings.url.empty() && impl_->settings.url.back() == '/') impl_->settings.url.pop_back();
  impl_->usable = usable_url(impl_->settings.url) && transport;
  impl_->file = SessionFile(impl_->settings.session_file);
  impl_->transport = std::move(transport);
}

HttpAccountService::~HttpAccountService() = default;

bool HttpAccountService::usable_url(const std::string& url) {
  const bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  const size_t host_at = url.find("://") + 3;
  bool clean = true;
  // Spaces, control characters and bytes outside ASCII all rule the URL out.
  for (const unsigned char c : url) clean = clean && c > 0x20 && c < 0x7f;
  return scheme && clean && url.size() > host_at && url.size() <= 2048;
}

bool HttpAccountService::initialised() const { return impl_->usable; }
LocalUser& HttpAccountService::local_user() { return impl_->user; }
const CustomData& HttpAccountService::stored_data() { return impl_->stored; }
size_t HttpAccountService::in_flight() const { return impl_->calls.size(); }
size_t HttpAccountService::renewals() const { return impl_->renewals; }
const std::string& HttpAccountService::session_file_error() const { return impl_->file_error; }

void HttpAccountService::update_user(Completion done) {
  Reply reply;
  if (done) reply = [done = std::move(done)](const CallResult& r) { done(r.ok, r.error); };
  Impl& s = *impl_;
  if (s.usable && (s.token.empty() || s.user.presence != Presence::Playing))
    return s.fail_later(std::move(reply), {.error = kNotLoggedIn, .code = code::kNotLoggedIn});
  json body = json::object();
  for (const auto& [key, value] : s.user.custom_data) body[key] = value;
  s.issue(Kind::Update, "PATCH", "/v1/me/data", body.dump(), std::move(reply));
}

void HttpAccountService::register_user(const std::string& user_name, const std::string& password,
                                       const std::string& email, Reply done) {
  json body{{"username", user_name}, {"password", password}};
  if (!email.empty()) body["email"] = email;
  impl_->issue(Kind::Register, "POST", "/v1/register", dump(body), std::move(done));
}

void HttpAccountService::log_in(const std::string& user_name, const std::string& password, Reply done) {
  impl_->issue(Kind::LogIn, "POST", "/v1/login", dump(json{{"username", user_name}, {"password", password}}),
               std::move(done));
}

void HttpAccountService::reset_password(const std::string& user_name, Reply done) {
  impl_->issue(Kind::Reset, "POST", "/v1/password-reset", dump(json{{"username", user_name}}), std::move(done));
}

void HttpAccountService::confirm_reset(const std::string& user_name, const std::string& reset_code,
                                       const std::string& new_password, Reply done) {
  const json body{{"username", user_name}, {"code", reset_code}, {"password", new_password}};
  impl_->issue(Kind::ResetConfirm, "POST", "/v1/password-reset/confirm", dump(body), std::move(done));
}

bool HttpAccountService::has_saved_session() const {
  return impl_->usable && (!impl_->refresh.empty() || impl_->file.exists());
}

void HttpAccountService::resume_session(Reply done) {
  Impl& s = *impl_;
  if (!s.usable) return s.fail_later(std::move(done), {.error = kNotInitialised, .code = code::kNotInitialised});
  if (s.renewing)
    return s.fail_later(std::move(done), {.error = "the session is being renewed", .code = code::kClientBusy});
  if (s.refresh.empty()) {
    std::string error;
    if (auto kept = s.file.read(error)) s.refresh = std::move(*kept);
    if (!error.empty()) s.file_error = error;
  }
  if (s.refresh.empty()) return s.fail_later(std::move(done), {.error = "no session kept", .code = code::kNoSession});
  s.renew(std::move(done));
}

void HttpAccountService::log_out(Completion done) {
  Impl& s = *impl_;
  Reply reply;
  if (done) reply = [done = std::move(done)](const CallResult& r) { done(r.ok, r.error); };
  ++s.generation;
  s.drop_refresh();
  s.stored.clear();
  s.user = LocalUser{};
  if (s.token.empty()) return s.fail_later(std::move(reply), {.error = kNotLoggedIn, .code = code::kNotLoggedIn});
  // The request carries the token; the local user is offline from now on.
  s.issue(Kind::LogOut, "POST", "/v1/logout", "{}", std::move(reply));
  s.token.clear();
}

void HttpAccountService::deliver_completions() {
  Impl& s = *impl_;
  if (s.transport) s.transport->poll();
  // Only what was ready when delivery began: a completion that calls again waits for the next frame.
  std::deque<std::pair<Reply, CallResult>> ready;
  ready.swap(s.ready);
  for (auto& [done, result] : ready) done(result);
}

}  // namespace rf::backend
