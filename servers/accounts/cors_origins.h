#pragma once
// Cross-origin answers for the browser build of the game (`--cors-origin ORIGIN`, repeatable). A
// page served from another origin may call the service only when its origin is named here: its
// preflight (OPTIONS) is answered with the methods and headers the game's client sends, and every
// answer to it carries Access-Control-Allow-Origin with that origin. An origin not named gets no
// CORS header at all, so the browser keeps the answer from the page. With no origin named (the
// default) the service sends no CORS header to anyone. "*" names every origin; it is never the
// default. The client authorises with a bearer token, never a cookie, so no credentials are allowed.
#include <string>
#include <string_view>
#include <vector>

namespace rf::accounts {

struct ApiRequest;
struct ApiResponse;

class CorsOrigins {
 public:
  static constexpr const char* kMethods = "GET, HEAD, POST, PATCH";
  static constexpr const char* kHeaders = "Authorization, Content-Type, Accept";
  // Headers of the answers the game's client may read besides the safelisted ones.
  static constexpr const char* kExposed = "Retry-After";

  // "https://play.example.org", "http://127.0.0.1:8080" (scheme, host and optional port, as a
  // browser sends it: no path, no trailing slash) or "*"; false with `error` saying why otherwise.
  bool add(std::string_view origin, std::string& error);
  bool empty() const { return origins_.empty() && !any_; }
  bool allows(std::string_view origin) const;

  // How long a browser may keep a preflight's answer.
  unsigned max_age_s = 600;

  // A preflight of a named origin: true with `out` set to its answer (204, the methods, headers and
  // max-age; `decorate` adds the origin's own headers, as to every answer). Anything else (no
  // origin, an origin not named, another method) is the API's to answer.
  [[nodiscard]] bool preflight(const ApiRequest& request, ApiResponse& out) const;
  // Adds the CORS headers that `request`'s origin earns to `response`; Vary: Origin whenever
  // origins are named, so that a cache never hands one origin's answer to another.
  void decorate(const ApiRequest& request, ApiResponse& response) const;

 private:
  std::vector<std::string> origins_;
  bool any_ = false;
};

}  // namespace rf::accounts
