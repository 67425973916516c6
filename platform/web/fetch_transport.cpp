// The browser build's transport: every exchange is one emscripten fetch (an XMLHttpRequest of the
// page), answered by the browser's event loop between frames. Answers wait in a queue until poll(),
// so the account client sees them at the same point of the frame as on the desktop.
//
// A fetch may not be closed while it is on its way (this emscripten would let the request write into
// freed memory when it ends), so an exchange whose transport is gone, or whose answer came too late,
// is closed only when the browser finally ends it. The request's own timeout (a little past the
// client's) guarantees that it does.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/http_transport.h"

namespace rf::backend {
namespace {

class FetchTransport;

// One fetch on its way; it outlives its transport when the browser has not ended it yet.
struct Pending {
  FetchTransport* owner = nullptr;  // null once the transport is gone or has answered for it
  HttpTransport::Done done;
  size_t max_response_bytes = 0;
  double deadline_ms = 0;
  std::string body;
  std::vector<std::string> header_text;
  std::vector<const char*> headers;
};

class FetchTransport final : public HttpTransport {
 public:
  ~FetchTransport() override {
    for (Pending* p : pending_) p->owner = nullptr;
  }

  void start(HttpRequest request, Done done) override {
    auto* p = new Pending;
    p->owner = this;
    p->done = std::move(done);
    p->max_response_bytes = request.max_response_bytes;
    p->deadline_ms = emscripten_get_now() + request.timeout_ms;
    p->body = std::move(request.body);
    for (auto& [name, value] : request.headers) {
      p->header_text.push_back(std::move(name));
      p->header_text.push_back(std::move(value));
    }
    for (const std::string& t : p->header_text) p->headers.push_back(t.c_str());
    p->headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = p->headers.data();
    if (request.method != "GET") {
      attr.requestData = p->body.data();
      attr.requestDataSize = p->body.size();
    }
    // The client's deadline is kept in poll(); the browser's own ends a fetch that hangs anyway.
    attr.timeoutMSecs = request.timeout_ms + 1000;
    attr.userData = p;
    attr.onsuccess = ended;
    attr.onerror = ended;
    pending_.push_back(p);
    emscripten_fetch(&attr, request.url.c_str());
  }

  void poll() override {
    const double now = emscripten_get_now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      Pending* p = *it;
      if (now < p->deadline_ms) {
        ++it;
        continue;
      }
      // Answered now; the fetch is closed when the browser ends it.
      p->owner = nullptr;
      answered_.emplace_back(std::move(p->done), HttpAnswer{.failure = HttpFailure::timed_out, .error = "timed out"});
      it = pending_.erase(it);
    }
    std::deque<std::pair<Done, HttpAnswer>> answered;
    answered.swap(answered_);
    for (auto& [done, answer] : answered)
      if (done) done(std::move(answer));
  }

  size_t in_flight() const override { return pending_.size(); }

 private:
  static void ended(emscripten_fetch_t* fetch) {
    auto* p = static_cast<Pending*>(fetch->userData);
    if (FetchTransport* owner = p->owner) owner->take(p, *fetch);
    emscripten_fetch_close(fetch);
    delete p;
  }

  void take(Pending* p, const emscripten_fetch_t& fetch) {
    std::erase(pending_, p);
    HttpAnswer answer;
    if (fetch.status == 0) {
      // The browser tells no more: the service is not there, or it does not allow this page's origin.
      answer = {.failure = HttpFailure::unreachable,
                .error = "cannot reach the accounts service (or it does not allow this page's origin: --cors-origin)"};
    } else if (fetch.numBytes > p->max_response_bytes) {
      answer = {.failure = HttpFailure::too_large, .error = "the answer is too large"};
    } else {
      answer.status = fetch.status;
      if (fetch.data && fetch.numBytes) answer.body.assign(fetch.data, size_t(fetch.numBytes));
    }
    answered_.emplace_back(std::move(p->done), std::move(answer));
  }

  std::vector<Pending*> pending_;
  std::deque<std::pair<Done, HttpAnswer>> answered_;
};

}  // namespace

std::unique_ptr<HttpTransport> make_http_transport() { return std::make_unique<FetchTransport>(); }

}  // namespace rf::backend
