// Fuzz target of the account service's request handling, without sockets.
//
// Each input is used twice:
//   - as the bytes of an HTTP request: parsed with the server's parser limits, then handled by the
//     API (a header "Authorization: Bearer TOKEN" is given a live session's token, so the
//     authorised routes are reached too);
//   - as a JSON body sent straight to a route picked by its first byte.
// Properties: nothing crashes, every request is answered exactly once, and never with a 5xx.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "account_api.h"
#include "http_request.h"
#include "sqlite_account_store.h"

namespace {

using namespace rf::accounts;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Service {
  SqliteAccountStore store{":memory:", 0};
  InlineHashRunner hasher;
  ApiStats stats;
  std::unique_ptr<AccountApi> api;
  std::string token;

  Service() {
    ApiSettings s;
    s.hash_opslimit = 1;
    s.hash_memlimit = 8192;
    s.login_throttle.free_failures = 1000000;
    s.hash_requests_per_address = {1000000, 1};
    s.max_tracked_keys = 1000;
    api = std::make_unique<AccountApi>(s, store, hasher, stats, [] { return int64_t(1700000000000); });
    handle({"POST", "/v1/register", "", R"({"username":"fuzzer","password":"password1","email":"f@example.org"})", "p"});
    const std::string login = handle({"POST", "/v1/login", "", R"({"username":"fuzzer","password":"password1"})", "p"});
    const auto at = login.find("\"token\":\"");
    check(at != std::string::npos);
    token = login.substr(at + 9, 64);
  }

  std::string handle(const ApiRequest& r) {
    int answers = 0;
    std::string body;
    api->handle(r, [&](ApiResponse response) {
      ++answers;
      check(response.status >= 200 && response.status < 500);
      body = response.body;
    });
    store.commit();
    check(answers == 1);
    return body;
  }
};

Service& service() {
  static Service s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Service& s = service();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ApiRequest request;
  ApiResponse refusal;
  if (parse_http_request(bytes, 64 * 1024, 8 * 1024, 64, request, refusal)) {
    if (request.authorization == "Bearer TOKEN") request.authorization = "Bearer " + s.token;
    s.handle(request);
  } else {
    check(refusal.status == 400 || refusal.status == 413 || refusal.status == 431);
  }
  static const char* const kRoutes[][2] = {{"POST", "/v1/register"}, {"POST", "/v1/login"},
                                           {"PATCH", "/v1/me/data"}, {"POST", "/v1/password-reset"},
                                           {"POST", "/v1/password-reset/confirm"}, {"POST", "/v1/session/refresh"},
                                           {"POST", "/v1/logout"}};
  const auto& route = kRoutes[size ? data[0] % 6 : 0];  // never the logout: the session stays live
  s.handle({route[0], route[1], "Bearer " + s.token, std::string(bytes.substr(size ? 1 : 0)), "p"});
  return 0;
}
