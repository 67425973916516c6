#pragma once
// The HTTP/1.1 side of the service on Boost.Beast: one acceptor on the io_context, one
// asynchronous session per connection, one request at a time per connection. Bounded: body and
// header bytes (Beast's parser limits hold for chunked bodies too), header count, deadlines for an
// idle connection, a request's header, each whole request and each response, connections in all
// and per address. An idle connection (waiting for a request or its header) holds no parser and
// no buffer, and when every connection is taken the one idle the longest makes room for a new one.
// A connection over the limits is answered 503 with Retry-After, then closed. Behind trusted
// proxies the client's address is read from their forwarding headers (forwarded_client.h); a
// trusted proxy's own connections have no per-address cap, only the total one, since all its
// players arrive from that one address.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "account_api.h"
#include "trusted_proxies.h"

namespace rf::accounts {

struct HttpLimits {
  size_t max_body_bytes = 64 * 1024;
  uint32_t max_header_bytes = 8 * 1024;
  uint32_t max_header_count = 64;
  uint32_t idle_timeout_ms = 10000;    // a connection waiting for its first or next request
  uint32_t header_timeout_ms = 3000;   // a request's header, from its first byte
  uint32_t request_timeout_ms = 10000; // the whole request, from its first byte
  uint32_t write_timeout_ms = 10000;
  uint32_t max_connections = 2048;
  uint32_t max_connections_per_address = 32;  // not applied to a trusted proxy
  // Refused connections being answered at once (each for at most a second); past it they are closed unanswered.
  uint32_t max_refusals_in_flight = 64;
};

struct HttpStats {
  uint64_t accepted = 0;
  uint64_t refused = 0;      // over the connection limits
  uint64_t evicted = 0;      // idle connections closed to make room for a new one
  uint64_t open = 0;
  uint64_t timed_out = 0;
  uint64_t too_large = 0;    // body or header limits
  uint64_t malformed = 0;
};

// A connection that is waiting for a request (or its header) and may be closed to make room.
class IdleConnection {
 public:
  virtual ~IdleConnection() = default;
  virtual void evict() = 0;
};

// Connections per address, the idle ones (longest idle first) and the counters; shared with the
// sessions so that it outlives the last of them.
struct ConnectionTable {
  std::map<std::string, uint32_t> per_address;
  std::list<IdleConnection*> idle;
  uint64_t open = 0;
  uint32_t refusals_in_flight = 0;
  HttpStats stats;
};

class HttpServer {
 public:
  using Handler = std::function<void(const ApiRequest&, Reply)>;

  HttpServer(boost::asio::io_context& io, HttpLimits limits, Handler handler, TrustedProxies trusted = {});
  // Binds and starts accepting; false with `error` set when the address cannot be had.
  [[nodiscard]] bool listen(const std::string& address, uint16_t port, std::string& error);
  uint16_t port() const { return port_; }
  const HttpStats& stats() const { return table_->stats; }
  void close();

 private:
  void accept();
  void admit(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_;
  HttpLimits limits_;
  Handler handler_;
  std::shared_ptr<const TrustedProxies> trusted_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::shared_ptr<ConnectionTable> table_ = std::make_shared<ConnectionTable>();
  uint16_t port_ = 0;
};

}  // namespace rf::accounts
