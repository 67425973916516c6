/*
 * Runs account calls as libcurl transfers without blocking the game. A public method builds a JSON
 * body and hands it to start, which adds a transfer to the multi handle or queues a refusal.
 * deliver_completions then moves the transfers on, lets finish turn each ended one into a queued
 * completion, and runs the queued completions last. The token and local user in Impl are shared by
 * the calls: a login fills them, a logout or a 401 clears the token.
 */
#include "platform/backend/http_account_service.h"

#include <curl/curl.h>

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace rf::backend {
namespace {

using nlohmann::json;

// Only LogIn changes how an answer is handled: its success fills in the local user, and its 401
// leaves the current session alone.
enum class Kind { Update, Register, LogIn, Reset, LogOut };

// One transfer's data. libcurl holds raw pointers to this object, its body and its header list, so
// it lives on the heap at a fixed address until the easy handle is cleaned up.
struct Call {
  Kind kind;
  Completion done;
  std::string request_body;
  std::string response;
  curl_slist* headers = nullptr;
  bool overflow = false;
  size_t max_response = 0;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* call = static_cast<Call*>(user);
  const size_t n = size * count;
  // An answer of exactly max_response bytes still fits. With a limit of 65536 and 65000 bytes
  // held, a chunk of 1000 is refused whole.
  if (call->response.size() + n > call->max_response) {
    call->overflow = true;
    return 0;  // ends the transfer with a write error
  }
  call->response.append(data, n);
  return n;
}

// The service's "message", else a plain description of the status.
std::string error_text(long status, const std::string& body) {
  // Parsing with exceptions off gives a discarded value for bad JSON, which is not an object, so
  // an HTML error page falls through to the plain text.
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_object()) {
    const auto it = doc.find("message");
    if (it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  return "the accounts service answered " + std::to_string(status);
}

std::string transport_error(CURLcode code, const Call& call) {
  // Tested first because libcurl reports the refused chunk only as a general write error.
  if (call.overflow) return "the accounts service's answer is too large";
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpAccountService::kTimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return "cannot reach the accounts service";
    default: return std::string("accounts service: ") + curl_easy_strerror(code);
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

}  // namespace

struct HttpAccountService::Impl {
  HttpAccountSettings settings;
  bool usable = false;
  LocalUser user;
  std::string token;
  CURLM* multi = nullptr;
  // Owns the calls in flight, keyed by easy handle so that finish can find the call libcurl
  // reports on.
  std::map<CURL*, std::unique_ptr<Call>> calls;
  std::deque<std::pair<Completion, std::string>> failures;  // refused before sending
  std::deque<std::function<void()>> ready;

  // Refusals wait for the next delivery, so a caller's completion never runs inside the call that
  // it was passed to. A call without a completion leaves no trace.
  void fail_later(Completion done, const std::string& why) {
    if (done) failures.emplace_back(std::move(done), why);
  }

  void start(Kind kind, const char* method, const std::string& path, std::string body, Completion done) {
    if (!usable) return fail_later(std::move(done), kNotInitialised);
    // With a limit of 64, the 65th call in flight is refused.
    if (calls.size() >= settings.max_pending) return fail_later(std::move(done), "too many account calls at once");
    auto call = std::make_unique<Call>();
    call->kind = kind;
    call->done = std::move(done);
    call->request_body = std::move(body);
    call->max_response = settings.max_response_bytes;
    call->headers = curl_slist_append(call->headers, "Content-Type: application/json");
    call->headers = curl_slist_append(call->headers, "Accept: application/json");
    if (!token.empty()) call->headers = curl_slist_append(call->headers, ("Authorization: Bearer " + token).c_str());
    CURL* easy = curl_easy_init();
    if (!easy) return fail_later(std::move(call->done), "accounts client: out of memory");
    const std::string url = settings.url + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    if (std::string_view(method) != "GET") {
      // libcurl does not copy this body, so it must point into the Call and not at a local. The
      // URL string is copied, so url may go out of scope.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call->request_body.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(call->request_body.size()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, call->headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, call.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(settings.timeout_ms));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connect_timeout_ms));
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);  // Nagle costs tens of ms per kept-alive request
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed, so a 3xx answer reaches finish as a failure.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // This only registers the transfer; curl_multi_perform in deliver_completions moves it on.
    curl_multi_add_handle(multi, easy);
    calls.emplace(easy, std::move(call));
  }

  // Takes the call out of the map and releases its handle before queueing the completion, so the
  // call no longer counts as in flight when its completion runs.
  void finish(CURL* easy, CURLcode code) {
    auto it = calls.find(easy);
    if (it == calls.end()) return;
    std::unique_ptr<Call> call = std::move(it->second);
    calls.erase(it);
    long status = 0;
    // The status must be read before the easy handle is cleaned up.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(call->headers);
    bool ok = false;
    std::string error;
    if (code != CURLE_OK) {
      error = transport_error(code, *call);
    } else if (status >= 200 && status < 300) {
      ok = true;
      apply(*call);
    } else {
      error = error_text(status, call->response);
      // The service no longer knows this session: the user is not playing any more.
      if (status == 401 && call->kind != Kind::LogIn) forget_session();
    }
    // Queued and not run here, because a completion may start another call while
    // deliver_completions is still reading libcurl's messages.
    if (call->done) ready.push_back([done = std::move(call->done), ok, error] { done(ok, error); });
  }

  void apply(const Call& call) {
    if (call.kind != Kind::LogIn) return;
    const json doc = json::parse(call.response, nullptr, false);
    if (!doc.is_object()) return;
    const auto tok = doc.find("token");
    const auto id = doc.find("id");
    const auto name = doc.find("username");
    // Token and name are both checked before anything is written, so an incomplete answer leaves
    // the session and user as they were.
    if (tok == doc.end() || !tok->is_string() || name == doc.end() || !name->is_string()) return;
    token = tok->get<std::string>();
    user.presence = Presence::Playing;
    // A numeric id of 42 becomes "42"; a missing id or one of another type becomes empty text.
    user.id = id != doc.end() && id->is_number_integer() ? std::to_string(id->get<int64_t>()) : std::string();
    user.user_name = name->get<std::string>();
    user.custom_data = read_data(doc);
  }

  // Only the token and presence go; the id, name and custom data stay, unlike after log_out.
  void forget_session() {
    token.clear();
    user.presence = Presence::Offline;
  }
};

HttpAccountService::HttpAccountService(HttpAccountSettings settings) : impl_(std::make_unique<Impl>()) {
  // curl_global_init is needed once per process, however many services are made.
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->settings = std::move(settings);
  while (!impl_->settings.url.empty() && impl_->settings.url.back() == '/') impl_->settings.url.pop_back();
  impl_->usable = usable_url(impl_->settings.url);
  impl_->multi = curl_multi_init();
  if (!impl_->multi) impl_->usable = false;
}

// Calls still in flight are abandoned and their completions never run. The easy handles must leave
// the multi handle before it is cleaned up.
HttpAccountService::~HttpAccountService() {
  for (auto& [easy, call] : impl_->calls) {
    curl_multi_remove_handle(impl_->multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(call->headers);
  }
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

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
size_t HttpAccountService::in_flight() const { return impl_->calls.size(); }

void HttpAccountService::update_user(Completion done) {
  // An unusable client passes this test so that start can refuse it with kNotInitialised instead.
  if (impl_->usable && impl_->token.empty()) return impl_->fail_later(std::move(done), kNotLoggedIn);
  json body = json::object();
  for (const auto& [key, value] : impl_->user.custom_data) body[key] = value;
  impl_->start(Kind::Update, "PATCH", "/v1/me/data", body.dump(), std::move(done));
}

void HttpAccountService::register_user(const std::string& user_name, const std::string& password,
                                       const std::string& email, Completion done) {
  const json body{{"username", user_name}, {"password", password}, {"email", email}};
  // The replace handler turns invalid UTF-8 in the typed text into replacement characters; the
  // default handler would throw.
  impl_->start(Kind::Register, "POST", "/v1/register", body.dump(-1, ' ', false, json::error_handler_t::replace),
               std::move(done));
}

void HttpAccountService::log_in(const std::string& user_name, const std::string& password, Completion done) {
  const json body{{"username", user_name}, {"password", password}};
  impl_->start(Kind::LogIn, "POST", "/v1/login", body.dump(-1, ' ', false, json::error_handler_t::replace),
               std::move(done));
}

void HttpAccountService::reset_password(const std::string& user_name, Completion done) {
  const json body{{"username", user_name}};
  impl_->start(Kind::Reset, "POST", "/v1/password-reset", body.dump(-1, ' ', false, json::error_handler_t::replace),
               std::move(done));
}

void HttpAccountService::log_out(Completion done) {
  if (impl_->token.empty()) {
    impl_->user = LocalUser{};
    return impl_->fail_later(std::move(done), kNotLoggedIn);
  }
  // The request carries the token; the local user is offline from now on.
  impl_->start(Kind::LogOut, "POST", "/v1/logout", "{}", std::move(done));
  // Must follow start, which copies the token into the request's header. The session ends here
  // even if start refused the call.
  impl_->token.clear();
  impl_->user = LocalUser{};
}

void HttpAccountService::deliver_completions() {
  Impl& s = *impl_;
  if (s.multi && !s.calls.empty()) {
    int running = 0;
    curl_multi_perform(s.multi, &running);
    int left = 0;
    // finish gets the handle and result by value, since the message is no longer valid once the
    // handle is removed.
    while (CURLMsg* message = curl_multi_info_read(s.multi, &left))
      if (message->msg == CURLMSG_DONE) s.finish(message->easy_handle, message->data.result);
  }
  // Only what was ready when delivery began: a completion that calls again waits for the next frame.
  std::deque<std::pair<Completion, std::string>> failures;
  failures.swap(s.failures);
  std::deque<std::function<void()>> ready;
  ready.swap(s.ready);
  // No test for an empty completion is needed: fail_later and finish do not queue one.
  for (auto& [done, why] : failures) done(false, why);
  for (auto& run : ready) run();
}

}  // namespace rf::backend
