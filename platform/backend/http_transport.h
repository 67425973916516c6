#pragma once
// One HTTP exchange of the account client, and the transport that carries it: libcurl on the
// desktop (curl_transport.cpp), the browser's fetch in the browser build
// (platform/web/fetch_transport.cpp). The client (http_account_service.cpp) builds every request
// and reads every answer itself, once for both. No curl or emscripten header here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rf::backend {

struct HttpRequest {
  std::string method;  // "GET", "POST", "PATCH"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with every method but GET
  uint32_t timeout_ms = 10000;  // the whole exchange
  uint32_t connect_timeout_ms = 5000;  // where the transport can tell connecting apart
  size_t max_response_bytes = 64 * 1024;
};

// Why an exchange brought no answer. `unreachable` covers everything the transport cannot tell
// apart from a service that is not there (in a browser, an origin the service does not allow).
enum class HttpFailure { none, timed_out, unreachable, too_large };

struct HttpAnswer {
  HttpFailure failure = HttpFailure::none;
  std::string error;  // with a failure: what happened, in plain words
  long status = 0;    // with none: the HTTP status
  std::string body;
};

class HttpTransport {
 public:
  using Done = std::function<void(HttpAnswer)>;
  virtual ~HttpTransport() = default;
  // Starts an exchange; `done` runs later, from poll(), exactly once (an exchange that cannot start
  // answers with a failure). Dropping the transport drops the exchanges it still holds, unanswered.
  virtual void start(HttpRequest request, Done done) = 0;
  // Moves the exchanges on and runs `done` of those that ended, on the calling thread.
  virtual void poll() = 0;
  virtual size_t in_flight() const = 0;
};

// The build's own transport.
std::unique_ptr<HttpTransport> make_http_transport();

}  // namespace rf::backend
