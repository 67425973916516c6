#pragma once
// Turning HTTP bytes into an ApiRequest, shared by the socket sessions and the fuzz target: the
// parser's limits, the refusal for each parse error, the header-count check and the fields the
// API reads.
#include <boost/beast/http.hpp>
#include <string>
#include <string_view>

#include "account_api.h"
#include "forwarded_client.h"

namespace rf::accounts {

using HttpParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using HttpMessage = boost::beast::http::request<boost::beast::http::string_body>;

void configure_parser(HttpParser& parser, size_t max_body_bytes, uint32_t max_header_bytes);
// The answer to a request that did not parse (413, 431 or 400).
ApiResponse refusal_for(boost::beast::error_code ec);
// Non-null when the parsed header breaks a rule the parser does not check (too many fields).
const ApiResponse* header_problem(const HttpMessage& message, uint32_t max_header_count);
void request_from(const HttpMessage& message, const std::string& peer, ApiRequest& out);
// The request's forwarding lines, each header's joined in order.
ForwardingHeaders forwarding_headers(const HttpMessage& message);

// The whole path without sockets: true with `out` filled, or false with `refusal` set (also when
// the bytes end before the request does).
[[nodiscard]] bool parse_http_request(std::string_view bytes, size_t max_body_bytes, uint32_t max_header_bytes,
                        uint32_t max_header_count, ApiRequest& out, ApiResponse& refusal);

}  // namespace rf::accounts
