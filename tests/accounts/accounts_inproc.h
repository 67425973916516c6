#pragma once
// The request handling without sockets, on a clock the test moves, with an in-memory store and
// hashes computed at once at the cheapest cost; each request names the address it comes from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account_api.h"
#include "sqlite_account_store.h"

namespace rf::test {

// Counts the hash jobs, so a test can see that two paths cost the service the same.
class CountingHashRunner : public accounts::HashRunner {
 public:
  bool submit(std::function<void()> work, std::function<void()> done) override {
    ++jobs;
    work();
    done();
    return true;
  }
  size_t queued() const override { return 0; }
  int jobs = 0;
};

inline accounts::ApiSettings cheap_api() {
  accounts::ApiSettings s;
  s.hash_opslimit = 1;
  s.hash_memlimit = 8192;
  s.session_ttl_s = 600;
  return s;
}

struct Api {
  accounts::SqliteAccountStore store{":memory:", 0};
  CountingHashRunner hasher;
  accounts::ApiStats stats;
  int64_t now_ms = 1'700'000'000'000;
  accounts::AccountApi api;

  explicit Api(accounts::ApiSettings s) : api(s, store, hasher, stats, [this] { return now_ms; }) {}

  accounts::ApiResponse call(const std::string& method, const std::string& path, const std::string& body,
                             const std::string& token = "", const std::string& peer = "10.0.0.1") {
    accounts::ApiResponse out;
    api.handle({method, path, token.empty() ? "" : "Bearer " + token, body, peer},
               [&out](accounts::ApiResponse r) { out = std::move(r); });
    store.commit();
    return out;
  }
  accounts::ApiResponse log_in(const std::string& name, const std::string& password,
                               const std::string& peer = "10.0.0.1") {
    return call("POST", "/v1/login", nlohmann::json{{"username", name}, {"password", password}}.dump(), "", peer);
  }
  bool enrol(const std::string& name, const std::string& password) {
    return call("POST", "/v1/register",
                nlohmann::json{{"username", name}, {"password", password}, {"email", name + "@example.org"}}.dump())
               .status == 201;
  }
};

inline std::string error_of(const accounts::ApiResponse& r) {
  const auto j = nlohmann::json::parse(r.body, nullptr, false);
  return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : "";
}

}  // namespace rf::test
