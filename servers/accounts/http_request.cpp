#include "http_request.h"

namespace rf::accounts {

namespace http = boost::beast::http;

void configure_parser(HttpParser& parser, size_t max_body_bytes, uint32_t max_header_bytes) {
  parser.body_limit(max_body_bytes);
  parser.header_limit(max_header_bytes);
}

ApiResponse refusal_for(boost::beast::error_code ec) {
  if (ec == http::error::body_limit)
    return AccountApi::error(413, "body_too_large", "the request body is over the limit");
  if (ec == http::error::header_limit)
    return AccountApi::error(431, "header_too_large", "the request header is over the limit");
  return AccountApi::error(400, "bad_http", "the request is not valid HTTP/1.1");
}

// Counts field lines, repeated names included: with a limit of 64, the 65th is refused. The answer
// is static, so the returned pointer stays valid and the caller must not free it.
const ApiResponse* header_problem(const HttpMessage& message, uint32_t max_header_count) {
  static const ApiResponse too_many =
      AccountApi::error(431, "header_too_large", "the request has too many header fields");
  uint32_t count = 0;
  for (auto it = message.begin(); it != message.end(); ++it)
    if (++count > max_header_count) return &too_many;
  return nullptr;
}

void request_from(const HttpMessage& message, const std::string& peer, ApiRequest& out) {
  out.method = std::string(message.method_string());
  out.target = std::string(message.target());
  const auto auth = message.find(http::field::authorization);
  out.authorization = auth == message.end() ? std::string() : std::string(auth->value());
  out.body = message.body();
  out.peer = peer;
  const auto type = message.find(http::field::content_type);
  out.content_type = type == message.end() ? std::string() : std::string(type->value());
  const auto origin = message.find(http::field::origin);
  out.origin = origin == message.end() ? std::string() : std::string(origin->value());
}

namespace {
std::optional<std::string> joined(const HttpMessage& message, boost::beast::string_view name) {
  std::optional<std::string> out;
  for (auto [it, end] = message.equal_range(name); it != end; ++it) {
    if (out && !out->empty()) *out += ", ";
    out = out.value_or("") + std::string(it->value());
  }
  return out;
}
}  // namespace

ForwardingHeaders forwarding_headers(const HttpMessage& message) {
  return {joined(message, "X-Forwarded-For"), joined(message, "Forwarded")};
}

bool parse_http_request(std::string_view bytes, size_t max_body_bytes, uint32_t max_header_bytes,
                        uint32_t max_header_count, ApiRequest& out, ApiResponse& refusal) {
  HttpParser parser;
  configure_parser(parser, max_body_bytes, max_header_bytes);
  // Eager parsing lets put() go on from the header into the body instead of stopping between them.
  parser.eager(true);
  boost::beast::error_code ec;
  size_t used = 0;
  while (!parser.is_done() && used < bytes.size()) {
    const size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    if (ec == http::error::need_more) break;
    if (ec) {
      refusal = refusal_for(ec);
      return false;
    }
    // No progress without an error would otherwise loop forever.
    if (n == 0) break;
    used += n;
  }
  if (!parser.is_done()) {
    // Tells the parser that no more bytes will come. A Content-Length of 10 with 4 body bytes ends
    // as partial_message, which refusal_for turns into 400.
    parser.put_eof(ec);
    if (ec || !parser.is_done()) {
      refusal = refusal_for(ec ? ec : http::error::partial_message);
      return false;
    }
  }
  if (const ApiResponse* bad = header_problem(parser.get(), max_header_count)) {
    refusal = *bad;
    return false;
  }
  request_from(parser.get(), "fuzz", out);
  return true;
}

}  // namespace rf::accounts
