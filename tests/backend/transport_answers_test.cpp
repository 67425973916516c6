// The account client's half that both builds share: what it asks of its transport (libcurl on the
// desktop, fetch in the browser) and what it makes of each kind of answer, on a transport that
// keeps the requests and answers as the test says.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <nlohmann/json.hpp>

#include "platform/backend/http_account_service.h"

namespace rf::test {
namespace {

using backend::CallResult;
using backend::HttpAnswer;
using backend::HttpFailure;
using backend::HttpRequest;

struct Scripted : backend::HttpTransport {
  std::vector<HttpRequest> sent;
  std::deque<HttpAnswer> answers;  // given in order, one per poll that finds a request waiting
  std::deque<Done> waiting;
  void start(HttpRequest request, Done done) override {
    sent.push_back(std::move(request));
    waiting.push_back(std::move(done));
  }
  void poll() override {
    if (waiting.empty() || answers.empty()) return;
    Done done = std::move(waiting.front());
    waiting.pop_front();
    HttpAnswer answer = std::move(answers.front());
    answers.pop_front();
    done(std::move(answer));
  }
  size_t in_flight() const override { return waiting.size(); }
};

struct Client {
  Scripted* transport;
  backend::HttpAccountService service;
  Client() : Client(std::make_unique<Scripted>()) {}
  explicit Client(std::unique_ptr<Scripted> t)
      : transport(t.get()), service(backend::HttpAccountSettings{.url = "http://accounts.test:8780/", .timeout_ms = 1234}, std::move(t)) {}
  // Logs in, answered by `answer`; the call's result.
  CallResult log_in(HttpAnswer answer) {
    transport->answers.push_back(std::move(answer));
    std::optional<CallResult> result;
    service.log_in("ann", "password1", [&](const CallResult& r) { result = r; });
    for (int i = 0; i < 3 && !result; ++i) service.deliver_completions();
    EXPECT_TRUE(result.has_value());
    return result.value_or(CallResult{});
  }
};

HttpAnswer ok_login() {
  return {.status = 200,
          .body = nlohmann::json{{"token", "t1"}, {"refresh", "r1"}, {"username", "ann"}, {"id", 7}, {"data", {{"gold", 900}}}}
                      .dump()};
}

TEST(AccountTransport, RequestsCarryTheServiceUrlTheJsonHeadersTheTokenAndTheTimeout) {
  Client c;
  ASSERT_TRUE(c.log_in(ok_login()).ok);
  const HttpRequest& login = c.transport->sent.at(0);
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.url, "http://accounts.test:8780/v1/login") << "one slash between the URL and the path";
  EXPECT_EQ(nlohmann::json::parse(login.body), (nlohmann::json{{"username", "ann"}, {"password", "password1"}}));
  EXPECT_EQ(login.timeout_ms, 1234u);
  using Header = std::pair<std::string, std::string>;
  EXPECT_NE(std::find(login.headers.begin(), login.headers.end(), Header{"Content-Type", "application/json"}),
            login.headers.end());
  for (const auto& [name, value] : login.headers) EXPECT_NE(name, "Authorization") << "no token before the login";

  c.service.local_user().custom_data["gold"] = 950;
  c.transport->answers.push_back({.status = 200, .body = R"({"data":{"gold":950}})"});
  bool updated = false;
  c.service.update_user([&](bool ok, const std::string&) { updated = ok; });
  for (int i = 0; i < 3 && !updated; ++i) c.service.deliver_completions();
  EXPECT_TRUE(updated);
  const HttpRequest& update = c.transport->sent.at(1);
  EXPECT_EQ(update.method, "PATCH");
  EXPECT_EQ(update.url, "http://accounts.test:8780/v1/me/data");
  EXPECT_NE(std::find(update.headers.begin(), update.headers.end(), Header{"Authorization", "Bearer t1"}),
            update.headers.end());
  EXPECT_EQ(c.service.stored_data().at("gold"), 950);
}

TEST(AccountTransport, EachKindOfAnswerEndsTheCallWithItsCode) {
  struct Case {
    const char* what;
    HttpAnswer answer;
    bool ok;
    std::string code;
    std::string error;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {"an answer", ok_login(), true, "", ""},
      {"a refusal with the service's code", {.status = 401, .body = R"({"error":"invalid_credentials","message":"wrong"})"},
       false, "invalid_credentials", "wrong"},
      {"a refusal without a body", {.status = 502}, false, "", "answered 502"},
      {"an answer that is not the service's", {.status = 200, .body = "<html>"}, false, "bad_answer", "not understood"},
      {"no answer in time", {.failure = HttpFailure::timed_out, .error = "timed out"}, false, "timed_out", "did not answer in time"},
      {"an answer too large", {.failure = HttpFailure::too_large, .error = "big"}, false, "bad_answer", "too large"},
      {"no service there", {.failure = HttpFailure::unreachable, .error = "cannot reach the accounts service (origin?)"},
       false, "unreachable", "(origin?)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Client c;
    const CallResult r = c.log_in(k.answer);
    EXPECT_EQ(r.ok, k.ok);
    EXPECT_EQ(r.code, k.code);
    EXPECT_NE(r.error.find(k.error), std::string::npos) << r.error;
    EXPECT_EQ(c.service.local_user().presence == backend::Presence::Playing, k.ok);
    EXPECT_EQ(c.service.in_flight(), 0u);
  }
}

TEST(AccountTransport, WithoutATransportTheClientIsNotInitialised) {
  backend::HttpAccountService service(backend::HttpAccountSettings{.url = "http://accounts.test"}, nullptr);
  EXPECT_FALSE(service.initialised());
  std::optional<CallResult> result;
  service.log_in("ann", "password1", [&](const CallResult& r) { result = r; });
  service.deliver_completions();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, "not_initialised");
}

}  // namespace
}  // namespace rf::test
