#pragma once
// The client's half of the relay's connect-token exchange, on an ENet host's own socket before any
// connect (the token is bound to that socket's address and port): send a token request, read the
// reply, resend while none comes. Transport-internal: the game never includes this header.
#include <enet/enet.h>

#include <chrono>
#include <cstdint>

namespace rf::room {

class ConnectTokenFetch {
 public:
  // Sends the first request from `host` (which must have no peers in use yet) to `relay`.
  void start(ENetHost* host, const ENetAddress& relay, uint64_t now_ms, uint32_t retry_ms = 250);
  // Reads what the socket holds; resends when a retry is due. True once the token is known.
  bool poll(uint64_t now_ms);
  uint32_t token() const { return token_; }
  bool done() const { return done_; }

 private:
  void send_request(uint64_t now_ms);

  ENetHost* host_ = nullptr;
  ENetAddress relay_{};
  uint32_t nonce_ = 0;
  uint32_t token_ = 0;
  uint32_t retry_ms_ = 250;
  uint64_t sent_ms_ = 0;
  bool done_ = false;
};

// Blocks until the token arrives or `timeout` passes (tools and tests); false on timeout.
[[nodiscard]] bool fetch_connect_token(ENetHost* host, const ENetAddress& relay, std::chrono::milliseconds timeout,
                         uint32_t& token);

}  // namespace rf::room
