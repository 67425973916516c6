#include "cors_origins.h"

#include <algorithm>
#include <cctype>

#include "account_api.h"

namespace rf::accounts {
namespace {

bool host_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '[' || c == ']' || c == ':'; }

// Why `origin` is not one as a browser sends it (lower-case scheme and host, an optional port, no
// path); empty when it is. A default port spelled out (":443") is not refused: it simply never matches.
std::string why_not_origin(std::string_view origin) {
  const std::string text(origin);
  const size_t sep = origin.find("://");
  if (sep == std::string_view::npos) return "not an origin (scheme://host[:port]): " + text;
  const std::string_view scheme = origin.substr(0, sep);
  if (scheme != "http" && scheme != "https") return "an origin's scheme is http or https: " + text;
  const std::string_view host = origin.substr(sep + 3);
  if (host.empty()) return "an origin needs a host: " + text;
  if (host.find('/') != std::string_view::npos) return "an origin has no path, not even a trailing slash: " + text;
  for (const unsigned char c : host) {
    if (std::isupper(c)) return "a browser sends an origin's host in lower case: " + text;
    if (!host_char(c)) return "not an origin (scheme://host[:port]): " + text;
  }
  return {};
}

}  // namespace

bool CorsOrigins::add(std::string_view origin, std::string& error) {
  if (origin == "*") {
    any_ = true;
    return true;
  }
  error = why_not_origin(origin);
  if (!error.empty()) return false;
  if (!allows(origin)) origins_.emplace_back(origin);
  return true;
}

bool CorsOrigins::allows(std::string_view origin) const {
  if (origin.empty()) return false;
  return any_ || std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

bool CorsOrigins::preflight(const ApiRequest& request, ApiResponse& out) const {
  if (request.method != "OPTIONS" || !allows(request.origin)) return false;
  out = ApiResponse{.status = 204, .body = "", .content_type = "text/plain"};
  out.headers = {{"Access-Control-Allow-Methods", kMethods},
                 {"Access-Control-Allow-Headers", kHeaders},
                 {"Access-Control-Max-Age", std::to_string(max_age_s)}};
  return true;
}

void CorsOrigins::decorate(const ApiRequest& request, ApiResponse& response) const {
  if (empty()) return;
  response.headers.emplace_back("Vary", "Origin");
  if (!allows(request.origin)) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", any_ ? std::string("*") : request.origin);
  if (request.method != "OPTIONS") response.headers.emplace_back("Access-Control-Expose-Headers", kExposed);
}

}  // namespace rf::accounts
