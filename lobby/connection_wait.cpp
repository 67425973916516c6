#include "lobby/connection_wait.h"

#include <algorithm>
#include <cmath>

#include "data/Scr_GameData.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/flow_settings.h"
#include "platform/engine/ui_text.h"

namespace rf {
namespace {

using room::DisconnectCause;

// No attempt under way: none made yet, or the last one ended.
bool idle(const room::RoomClient& rc) {
  return rc.state() == room::ConnectionState::Disconnected || rc.state() == room::ConnectionState::Uninitialized;
}

// A region that is not configured stays so for the whole run: no retry can reach it.
bool hopeless(DisconnectCause cause) { return cause == DisconnectCause::InvalidRegion; }

const char* reason_key(DisconnectCause cause, bool lost) {
  switch (cause) {
    case DisconnectCause::None: return "flow.wait.timed_out";
    case DisconnectCause::InvalidVersion: return "flow.wait.version";
    case DisconnectCause::InvalidRegion: return "flow.wait.region";
    case DisconnectCause::ExceptionOnConnect: return "flow.wait.unreachable";
    // The relay sent more than a room holds, or faster than the game takes it.
    case DisconnectCause::RoomLimitExceeded:
    case DisconnectCause::MessageQueueFull: return "flow.wait.flooded";
    default: break;
  }
  if (lost) return "flow.wait.lost";
  switch (cause) {
    case DisconnectCause::ClientTimeout:
    case DisconnectCause::ServerTimeout: return "flow.wait.timed_out";
    case DisconnectCause::DisconnectByServerLogic:
    case DisconnectCause::DisconnectByServerReasonUnknown:
    case DisconnectCause::SendQueueFull: return "flow.wait.refused";
    default: return "flow.wait.unreachable";
  }
}

}  // namespace

std::string ConnectionWait::reason_text(const Engine& engine, DisconnectCause cause, bool lost) {
  std::string text = tr(engine, reason_key(cause, lost), {Connect_Lobby::kConnectRegion});
  if (cause != DisconnectCause::None) text += " (" + std::string(room::disconnect_cause_name(cause)) + ")";
  return text;
}

double ConnectionWait::now() const { return engine().clock().unscaled_time(); }

void ConnectionWait::on_create() {
  expose("Btn_PlayOffline", [this] { Btn_PlayOffline(); });
  expose("Btn_Retry", [this] { Btn_Retry(); });
  since_ = now();
  show_ways_on(false);
  // Back from a match that lost the room service: say so at once, while the lobby tries again.
  if (const RoomServiceLost* lost = engine().singletons().get<RoomServiceLost>()) {
    cause_ = lost->cause;
    lost_ = true;
    engine().singletons().clear<RoomServiceLost>();
  }
}

// Online, and not leaving on purpose: offline mode has no service to wait for.
bool ConnectionWait::watching() const {
  const room::RoomClient* rc = room();
  if (!rc || rc->offline_mode() || standing_down_) return false;
  const Connect_Lobby* lobby = Connect_Lobby::In(engine());
  return !(lobby && lobby->leaving());
}

void ConnectionWait::on_frame() {
  room::RoomClient* rc = room();
  if (!watching() || rc->in_lobby()) return;
  const double t = now();
  if (!shown_ && (lost_ || hopeless(cause_) || t - since_ >= flow_settings(engine()).connect_wait_seconds))
    show_reason();
  if (next_retry_at_ >= 0 && t >= next_retry_at_ && idle(*rc)) retry_now();
  if (shown_) show_retry_line();
}

void ConnectionWait::on_joined_lobby() {
  if (retries_ > 0) engine().log().info("room service reached after " + std::to_string(retries_) + " retries");
  reached_ = true;
  shown_ = lost_ = false;
  cause_ = DisconnectCause::None;
  backoff_ = 0;
  next_retry_at_ = -1;
  retries_ = 0;
  show_ways_on(false);
  set_active(panel_connecting, false);
}

void ConnectionWait::on_disconnected(DisconnectCause cause) {
  if (!watching()) return;
  cause_ = cause;
  if (reached_) {
    lost_ = true;
    since_ = now();
  }
  reached_ = false;
  set_active(panel_connecting, true);
  if (hopeless(cause)) {
    next_retry_at_ = -1;
    engine().log().error("room service: the region file has no \"" + std::string(Connect_Lobby::kConnectRegion) +
                         "\" region; the lobby cannot connect (see --regions)");
  } else {
    plan_retry();
  }
  if (shown_) show_reason();  // the newest cause
}

void ConnectionWait::plan_retry() {
  const FlowSettings s = flow_settings(engine());
  backoff_ = backoff_ <= 0 ? s.retry_first_seconds : std::min(backoff_ * 2, s.retry_max_seconds);
  next_retry_at_ = now() + backoff_;
}

void ConnectionWait::retry_now() {
  room::RoomClient* rc = room();
  if (!rc) return;
  next_retry_at_ = -1;
  ++retries_;
  engine().log().info("room service: retry " + std::to_string(retries_));
  const Scr_GameData* data = Scr_GameData::In(engine());
  // A refusal is reported as a disconnection, which plans the next retry; already connecting, there is
  // nothing to do.
  (void)rc->connect(Connect_Lobby::kConnectRegion, data ? data->verRelay : std::string());
}

void ConnectionWait::show_reason() {
  if (!shown_)
    engine().log().warning("room service not reached: " + std::string(room::disconnect_cause_name(cause_)));
  shown_ = true;
  set_active(panel_connecting, true);
  if (TextLabel* t = txt_reason.get()) t->text = reason_text(engine(), cause_, lost_);
  show_ways_on(true);
  show_retry_line();
}

void ConnectionWait::show_ways_on(bool on) {
  set_active(btn_offline, on);
  set_active(btn_retry, on);
  if (!on) {
    if (TextLabel* t = txt_reason.get()) t->text.clear();
    if (TextLabel* t = txt_retry.get()) t->text.clear();
  }
}

void ConnectionWait::show_retry_line() {
  TextLabel* t = txt_retry.get();
  const room::RoomClient* rc = room();
  if (!t || !rc) return;
  if (next_retry_at_ >= 0) {
    const int seconds = std::max(1, static_cast<int>(std::ceil(next_retry_at_ - now())));
    t->text = tr(engine(), "flow.wait.retry_in", {std::to_string(seconds)});
  } else if (!idle(*rc)) {
    t->text = tr(engine(), "flow.wait.retrying");
  } else {
    t->text = tr(engine(), "flow.wait.no_retry");
  }
}

void ConnectionWait::Btn_Retry() {
  const room::RoomClient* rc = room();
  if (!watching() || rc->in_lobby()) return;
  backoff_ = 0;
  // An attempt already under way is the retry; otherwise one goes now.
  if (idle(*rc)) retry_now();
  show_retry_line();
}

void ConnectionWait::Btn_PlayOffline() {
  room::RoomClient* rc = room();
  if (!rc) return;
  engine().log().info("room service: playing offline");
  standing_down_ = true;
  rc->set_offline_mode(true);
  engine().load_scene("room_name");
}

}  // namespace rf
