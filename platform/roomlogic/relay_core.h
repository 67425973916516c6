#pragma once
// The relay's room logic, independent of any transport: input is a peer handle plus the bytes (or an
// already decoded message) it sent; output goes to a RelayOutput as frames addressed to peer handles.
// The ENet server is a thin shell round it, and the client's offline mode runs the very same logic
// in-process. Single-threaded: every call comes from one thread.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "address_rates.h"
#include "cache_budget.h"
#include "frame_sender.h"
#include "id_map.h"
#include "peer_guard.h"
#include "region_link.h"
#include "relay_limits.h"
#include "relay_log.h"
#include "relay_output.h"
#include "relay_stats.h"
#include "room_registry.h"
#include "stream_budget.h"
#include "wire.h"

namespace rf::relay {

class RelayCore {
 public:
  // `calls`: the remote calls every room allows (null: none, so every call is dropped).
  RelayCore(const RelayLimits& limits, room::SharedCallTable calls, RelayOutput& output, RelayStats& stats,
            RelayLog& log);

  // A transport connection is up; it must send Hello within the hello timeout.
  void on_connect(PeerId peer, uint64_t now_ms, const std::string& address = {});
  // The transport lost the connection (goodbye or timeout): the player leaves its room.
  void on_disconnect(PeerId peer);
  // One packet from a peer: size and rate checks, then each frame decoded and handled.
  void on_packet(PeerId peer, ByteView packet, uint64_t now_ms);
  // One decoded message (the packet path ends here; tests may call it directly).
  void handle(PeerId peer, const room::ToRelayMessage& message, uint64_t now_ms);
  // Housekeeping: closes connections that never said hello.
  void tick(uint64_t now_ms);
  // Closes a connection for a reason found outside the room logic (the transport's budgets).
  void disconnect(PeerId peer, room::DisconnectCause cause, std::string_view reason) { kick(peer, cause, reason); }

  // Joins this relay to a region (null: a single relay, the default). The link outlives the core.
  void set_region(RegionLink* region);
  // The answer to a RegionLink::claim_name request.
  void on_name_claimed(uint64_t request, ClaimResult result);
  // Every room of this relay, as the region's directory lists it.
  std::vector<RoomRecord> room_records() const;

  size_t peer_count() const { return peers_.size(); }
  size_t room_count() const { return rooms_.size(); }
  // Read access for tests: the room a peer is in (null if none) and its actor number there.
  const Room* room_of(PeerId peer) const;
  ActorId actor_of(PeerId peer) const;
  // True once the peer has entered the lobby or a room (the transport's admission asks).
  bool entered(PeerId peer) const;

 private:
  enum class Stage { AwaitingHello, Connected, InLobby, InRoom };
  struct Peer {
    PeerGuard guard;
    Stage stage = Stage::AwaitingHello;
    uint64_t connected_ms = 0;
    std::string address;
    std::string host;                       // the address without its port
    StreamBudget* address_budget = nullptr;  // shared by every client of the host
    std::string game_version;
    std::string nickname;
    RoomId room = 0;
    ActorId actor = 0;
    bool warned_bad_packet = false;
    uint64_t claim = 0;  // a name claim waiting for the region's answer
  };
  struct AddressBudget {
    StreamBudget budget;
    size_t peers = 0;
  };
  struct PendingCreate {
    PeerId peer = 0;
    TicketGrant room;
  };

  struct Dispatch;  // the visitor that routes each message kind to its handler

  void bad_packet(PeerId id, Peer& peer, room::DecodeError error, uint64_t now_ms);
  void kick(PeerId id, room::DisconnectCause cause, std::string_view reason);
  // Gives back the peer's share of its address's budget.
  void forget(Peer& peer);
  static StreamKind stream_kind(const room::ToRelayMessage& message);
  void refuse(PeerId id, room::MessageKind request, std::string_view reason);
  void leave_room(PeerId id, Peer& peer);
  void enter_room(PeerId id, Peer& peer, RoomId room_id);
  Room* room_of(Peer& peer) { return peer.stage == Stage::InRoom ? rooms_.get(peer.room) : nullptr; }

  void on_hello(PeerId id, Peer& peer, const room::Hello& hello);
  void on_join_lobby(PeerId id, Peer& peer);
  void on_join_random(PeerId id, Peer& peer);
  void on_create_room(PeerId id, Peer& peer, const room::CreateRoom& request);
  void on_join_room(PeerId id, Peer& peer, const room::JoinRoom& request);
  void on_leave_room(PeerId id, Peer& peer);
  void on_set_nickname(Peer& peer, const room::SetNickname& request);
  void on_redeem_ticket(PeerId id, Peer& peer, const room::RedeemTicket& request);
  void join_named(PeerId id, Peer& peer, const std::string& name, room::MessageKind request);
  // Claims the name across the region first (when there is one and a name was asked for).
  void create_local(PeerId id, Peer& peer, const TicketGrant& wanted, room::MessageKind request);
  void finish_create(PeerId id, Peer& peer, const TicketGrant& wanted, room::MessageKind request);
  void send_hand_over(PeerId id, const HandOver& hand_over);
  // Join budgets: the client's and its address's join rate, and room in its queue for the cache.
  [[nodiscard]] bool join_allowed(PeerId id, Peer& peer, room::MessageKind request, uint64_t now_ms);
  const char* cache_misfit(PeerId id, const Room& room) const;
  // Runs a room operation for a peer in a room, replying with the refusal if there is one.
  template <class Op>
  void in_room(PeerId id, Peer& peer, room::MessageKind request, Op op);

  RelayLimits limits_;
  room::SharedCallTable calls_;
  RelayStats& stats_;
  RelayLog& log_;
  FrameSender out_;
  RoomRegistry rooms_;
  IdMap<Peer> peers_;
  CacheBudget cache_budget_;
  AddressRates join_rates_;
  // Node-stable (peers point at their entry): one per address with a client connected.
  std::unordered_map<std::string, AddressBudget> address_budgets_;
  uint64_t now_ms_ = 0;  // time of the packet being handled
  RegionLink* region_ = nullptr;
  std::map<uint64_t, PendingCreate> claims_;
  uint64_t next_claim_ = 0;
};

}  // namespace rf::relay
