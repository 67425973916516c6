// The desktop's transport: every exchange is an easy handle on one libcurl multi handle, moved on
// a step at a time by poll(), so nothing ever blocks the frame.
#include <curl/curl.h>

#include <map>
#include <mutex>

#include "platform/backend/http_transport.h"

namespace rf::backend {
namespace {

struct Exchange {
  HttpRequest request;
  HttpTransport::Done done;
  curl_slist* headers = nullptr;
  std::string response;
  bool overflow = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (exchange->response.size() + n > exchange->request.max_response_bytes) {
    exchange->overflow = true;
    return 0;  // ends the transfer with a write error
  }
  exchange->response.append(data, n);
  return n;
}

HttpAnswer failure_of(CURLcode code, const Exchange& exchange) {
  if (exchange.overflow) return {.failure = HttpFailure::too_large, .error = "the answer is too large"};
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return {.failure = HttpFailure::timed_out, .error = "timed out"};
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      return {.failure = HttpFailure::unreachable, .error = "cannot reach the accounts service"};
    default:
      return {.failure = HttpFailure::unreachable, .error = std::string("accounts service: ") + curl_easy_strerror(code)};
  }
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport() {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
  }
  ~CurlTransport() override {
    for (auto& [easy, exchange] : exchanges_) {
      curl_multi_remove_handle(multi_, easy);
      curl_easy_cleanup(easy);
      curl_slist_free_all(exchange->headers);
    }
    if (multi_) curl_multi_cleanup(multi_);
  }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  void start(HttpRequest request, Done done) override {
    auto exchange = std::make_unique<Exchange>();
    exchange->request = std::move(request);
    exchange->done = std::move(done);
    CURL* easy = multi_ ? curl_easy_init() : nullptr;
    if (!easy) {
      ended_.emplace_back(std::move(exchange->done),
                          HttpAnswer{.failure = HttpFailure::unreachable, .error = "accounts client: out of memory"});
      return;
    }
    const HttpRequest& r = exchange->request;
    for (const auto& [name, value] : r.headers)
      exchange->headers = curl_slist_append(exchange->headers, (name + ": " + value).c_str());
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    if (r.method != "GET") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(r.body.size()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange->headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(r.timeout_ms));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(r.connect_timeout_ms));
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);  // Nagle costs tens of ms per kept-alive request
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_multi_add_handle(multi_, easy);
    exchanges_.emplace(easy, std::move(exchange));
  }

  void poll() override {
    if (multi_ && !exchanges_.empty()) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left))
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
    }
    std::vector<std::pair<Done, HttpAnswer>> ended;
    ended.swap(ended_);
    for (auto& [done, answer] : ended)
      if (done) done(std::move(answer));
  }

  size_t in_flight() const override { return exchanges_.size(); }

 private:
  void finish(CURL* easy, CURLcode code) {
    auto it = exchanges_.find(easy);
    if (it == exchanges_.end()) return;
    std::unique_ptr<Exchange> exchange = std::move(it->second);
    exchanges_.erase(it);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(exchange->headers);
    HttpAnswer answer = code == CURLE_OK ? HttpAnswer{.status = status, .body = std::move(exchange->response)}
                                         : failure_of(code, *exchange);
    ended_.emplace_back(std::move(exchange->done), std::move(answer));
  }

  CURLM* multi_ = nullptr;
  std::map<CURL*, std::unique_ptr<Exchange>> exchanges_;
  std::vector<std::pair<Done, HttpAnswer>> ended_;
};

}  // namespace

std::unique_ptr<HttpTransport> make_http_transport() { return std::make_unique<CurlTransport>(); }

}  // namespace rf::backend
