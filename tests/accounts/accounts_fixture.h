#pragma once
// A real ringfire-accounts server in this process on 127.0.0.1 (any free port), with the cheapest
// hash costs, and a plain blocking HTTP client for the tests to talk to it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "account_server.h"
#include "sqlite_account_store.h"
#include "store_location.h"
#include "store_param.h"

namespace rf::test {

inline accounts::ServerSettings test_settings(const std::string& db) {
  accounts::ServerSettings s;
  s.port = 0;
  if (accounts::is_postgres_url(db))
    s.postgres = db;
  else
    s.db = db;
  s.hash_threads = 1;
  s.api.hash_opslimit = 1;      // crypto_pwhash_OPSLIMIT_MIN
  s.api.hash_memlimit = 8192;   // crypto_pwhash_MEMLIMIT_MIN
  return s;
}

// A SQLite file in a fresh folder, or under a PostgreSQL parameter a fresh database's URL.
inline std::string temp_db(const std::string& name) {
  if (current_store() == StoreKind::postgres) return fresh_postgres_db(name);
  const auto dir = std::filesystem::path(::testing::TempDir()) /
                   ("accounts-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "accounts.db").string();
}

struct HttpResult {
  long status = 0;
  std::string body;
  std::string headers;  // the response's header lines, as sent
  // The value of header `name` (matched without regard to case), or empty.
  std::string header(const std::string& name) const {
    std::string lower_headers = headers, lower_name = name + ":";
    for (char& c : lower_headers) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lower_name) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower_headers.find("\n" + lower_name);
    if (at == std::string::npos) return "";
    const auto begin = headers.find_first_not_of(' ', at + 1 + lower_name.size());
    const auto end = headers.find_first_of("\r\n", begin);
    return headers.substr(begin, end - begin);
  }
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string error() const {
    const auto j = json();
    return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
  }
};

// curl treats any return value other than the byte count it passed in as a failure and aborts the
// transfer.
inline size_t collect_body(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// `source`: the client's own address (any of 127.0.0.0/8 on loopback); empty: the system's choice.
// `extra`: more header lines ("X-Forwarded-For: 192.0.2.1").
inline HttpResult http(uint16_t port, const std::string& method, const std::string& path, const std::string& body = "",
                       const std::string& token = "", const std::string& source = "",
                       const std::vector<std::string>& extra = {}) {
  HttpResult r;
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  for (const std::string& line : extra) headers = curl_slist_append(headers, line.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method != "GET") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_body);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!source.empty()) curl_easy_setopt(c, CURLOPT_INTERFACE, source.c_str());
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return r;
}

class ServerThread {
 public:
  explicit ServerThread(accounts::ServerSettings settings) : server_(std::move(settings)) {
    std::string error;
    // Starting on the caller's thread means that a failure is known, and reported, before any
    // request is sent.
    ok_ = server_.start(error);
    EXPECT_TRUE(ok_) << error;
    if (ok_) thread_ = std::thread([this] { server_.run(); });
  }
  ~ServerThread() {
    // After a failed start there is no thread, and joining one would throw. Otherwise stop() must
    // come first, so that run() returns and the join can finish.
    if (!ok_) return;
    server_.stop();
    thread_.join();
  }
  uint16_t port() const { return server_.port(); }
  accounts::AccountServer& server() { return server_; }

  HttpResult call(const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& token = "") const {
    return http(port(), method, path, body, token);
  }
  HttpResult enrol(const std::string& name, const std::string& password) const {
    return call("POST", "/v1/register",
                nlohmann::json{{"username", name}, {"password", password}, {"email", name + "@example.org"}}.dump());
  }
  std::string log_in(const std::string& name, const std::string& password) const {
    const HttpResult r = call("POST", "/v1/login", nlohmann::json{{"username", name}, {"password", password}}.dump());
    const auto j = r.json();
    return r.status == 200 && j.contains("token") ? j["token"].get<std::string>() : "";
  }

 private:
  accounts::AccountServer server_;
  bool ok_ = false;
  std::thread thread_;
};

}  // namespace rf::test
