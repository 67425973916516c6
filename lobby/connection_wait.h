#pragma once
// The lobby's wait on the room service. While the lobby is online and not yet in the service's
// lobby, it keeps the connecting panel up; once the bounded wait (FlowSettings) has passed, or at
// once for a failure no wait can mend (the region is not configured) or a connection that was lost,
// it says why on the panel (unreachable, refused, timed out, version mismatch, ...) and offers
// "Play offline" and "Retry". Failed connections are retried in the background, backing off from
// FlowSettings::retry_first_seconds by doubling up to retry_max_seconds; a retry that reaches the
// lobby hides the panel. A leave the lobby asked for (Back, a region change) is none of its business.
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"
#include "platform/room/room_client.h"
#include "platform/room/room_events.h"

namespace rf {

// Left in the singletons by the game scene when it lost the room service, so that the lobby it
// returns to says so at once.
struct RoomServiceLost {
  room::DisconnectCause cause = room::DisconnectCause::None;
};

class ConnectionWait : public Behaviour, public room::RoomEventHandler {
 public:
  ObjectRef panel_connecting;
  Ref<TextLabel> txt_reason;  // why the room service is not there
  Ref<TextLabel> txt_retry;   // when the next background retry goes
  ObjectRef btn_offline, btn_retry;

  // Offline mode on, and the lobby again (offline).
  void Btn_PlayOffline();
  // A connection attempt now, and the backoff from its start.
  void Btn_Retry();

  bool reason_shown() const { return shown_; }
  room::DisconnectCause cause() const { return cause_; }
  // When the next background retry goes (unscaled seconds); negative when none is planned.
  double next_retry_at() const { return next_retry_at_; }
  int retries() const { return retries_; }
  // The text that tells the player why, in the interface's language; `lost`: the connection had
  // been up. Cause None reads as a wait that ran out.
  static std::string reason_text(const Engine& engine, room::DisconnectCause cause, bool lost);

  void on_create() override;
  void on_frame() override;
  void on_joined_lobby() override;
  void on_disconnected(room::DisconnectCause cause) override;

 private:
  double now() const;
  bool watching() const;
  void show_reason();
  void show_ways_on(bool on);
  void retry_now();
  void plan_retry();
  void show_retry_line();

  double since_ = 0;           // when the current wait began
  double next_retry_at_ = -1;
  float backoff_ = 0;
  room::DisconnectCause cause_ = room::DisconnectCause::None;
  bool lost_ = false;          // the connection had been up
  bool reached_ = false;       // in the service's lobby since the last failure
  bool shown_ = false;
  bool standing_down_ = false;  // gone offline from here
  int retries_ = 0;
};

}  // namespace rf
