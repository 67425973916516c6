#pragma once
// The in-room controller of the game scene: puts the local player into a room (the local room
// "room" offline, else a random room or a new one for 8), creates the local avatar once the
// room is joined, and returns to the lobby two seconds after the room was left (which ends the
// match's clock, so no result panel pauses the way back). Its exit button
// turns the score the HUD shows into gold (kept locally, and on the account when one is playing)
// and leaves the room.
// Online it never waits for ever: a scene opened before the connection was up joins once the
// service's lobby is reached, and a game that has been without a room for the bounded wait
// (FlowSettings), the room service gone or never there, goes back to the lobby, which says why.
#include "platform/engine/behaviour.h"
#include "platform/room/room_client.h"
#include "platform/room/room_events.h"

namespace rf {

class ConnectAndJoinRandom : public Behaviour, public room::RoomEventHandler {
 public:
  static constexpr float kKeepAliveSeconds = 5;
  static constexpr const char* kOfflineRoom = "room";
  static constexpr int kRoomCapacity = 8;
  static constexpr float kExitDelay = 2;
  static constexpr const char* kAvatarTemplate = "Player";
  static constexpr int kSpawnRange = 200;  // avatar spawn coordinates -200..199
  static constexpr int kFlatAwardScore = 3010;  // from this score on the award is flat
  static constexpr int kFlatAward = 300;
  static constexpr int kScoreDivisor = 10;

  // Gold for leaving with `score` shown: score / 10, at most 300; nothing for a negative score.
  static int exit_award(int score);

  void on_create() override;
  void on_start() override;
  void on_frame() override;
  void on_application_pause(bool paused) override;

  void on_join_random_failed(int code, const std::string& message) override;
  void on_joined_room() override;
  void on_left_room() override;
  void on_disconnected(room::DisconnectCause cause) override;
  void on_connection_failed(room::DisconnectCause cause) override;
  void on_joined_lobby() override;

  // Loads the lobby through the room service; only run by the invocation made when the room was left.
  void goto_RmExit();
  // The exit button: score to gold, the backend copy, offline clean-up, leave the room.
  void Btn_Exit();
  // Copies the local gold into the playing account's data and sends it; skipped without an account.
  void saveHttps();

 private:
  void spawn_avatar();
  int shown_score() const;
  // Leaving ends the match: its clock stops, so no result panel can pause the way back.
  void end_match();
  // Back to the lobby without the room service; the lobby is told what was lost.
  void back_without_service(room::DisconnectCause cause);
  // The shown score as gold, kept locally and on a playing account.
  void pay_exit_award();
  bool exiting_ = false;
  bool join_when_ready_ = false;  // the random join waits for the connection
  bool joined_ = false;           // a room was joined: there is a match whose score counts
  bool gone_ = false;             // a scene load away from here is under way
  double roomless_since_ = -1;    // unscaled time since when no room is held; negative while in one
  bool scene_started_ = false;
  bool spawn_on_start_ = false;  // the room was joined before the scene was complete
};

}  // namespace rf
