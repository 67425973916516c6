#include "lobby/ConnectAndJoinRandom.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "arena/GameWin.h"
#include "arena/UI_Hero.h"
#include "arena/spawn_point.h"
#include "arena/test_mode.h"
#include "data/gold.h"
#include "data/pref_keys.h"
#include "data/profile_write.h"
#include "lobby/connection_wait.h"
#include "lobby/flow_settings.h"
#include "platform/backend/account_service.h"

namespace rf {

void ConnectAndJoinRandom::on_create() {
  expose("Btn_Exit", [this] { Btn_Exit(); });
  room::RoomClient* rc = room();
  if (!rc) return;
  rc->set_keep_alive_background(kKeepAliveSeconds);
  if (rc->offline_mode()) {
    if (!rc->create_room({.name = kOfflineRoom})) engine().log().error("the offline room could not be made");
  } else
    join_when_ready_ = !rc->join_random();
}

void ConnectAndJoinRandom::on_joined_lobby() {
  room::RoomClient* rc = room();
  if (join_when_ready_ && rc) join_when_ready_ = !rc->join_random();
}

// Online, a game without a room for the whole wait (the service went, or never came) goes back
// to the lobby rather than wait for ever.
void ConnectAndJoinRandom::on_frame() {
  room::RoomClient* rc = room();
  if (!rc || rc->offline_mode() || gone_) return;
  const double now = engine().clock().unscaled_time();
  if (rc->in_room()) {
    roomless_since_ = -1;
    return;
  }
  if (roomless_since_ < 0) roomless_since_ = now;
  if (now - roomless_since_ < flow_settings(engine()).connect_wait_seconds) return;
  engine().log().warning("no room for " + std::to_string(static_cast<int>(now - roomless_since_)) +
                         " s (" + std::string(rc->state_name()) + "): back to the lobby");
  back_without_service(rc->connected() ? room::DisconnectCause::None : rc->last_disconnect_cause());
}

void ConnectAndJoinRandom::back_without_service(room::DisconnectCause cause) {
  gone_ = true;
  // A match the service took away pays what the exit button would have: the score is the player's.
  if (!exiting_ && joined_) {
    exiting_ = true;
    end_match();
    pay_exit_award();
  }
  cancel("goto_RmExit");
  engine().singletons().set(std::make_shared<RoomServiceLost>(RoomServiceLost{cause}));
  engine().load_scene(engine().internet_reachable() ? "room_name" : "room_start");
}

void ConnectAndJoinRandom::on_join_random_failed(int, const std::string&) {
  // Refused only without a connection, whose loss the room service wait answers.
  if (room::RoomClient* rc = room(); rc && !rc->create_room({.name = "", .max_players = kRoomCapacity}))
    engine().log().warning("no room could be made: not connected");
}

void ConnectAndJoinRandom::on_joined_room() {
  joined_ = true;
  room::RoomClient* rc = room();
  if (!rc) return;
  // The avatar keeps clear of walls and fighters, so it waits for them: offline the room is joined
  // while the scene is still being made (its walls come later), online the room's fighters arrive
  // just behind the joined event, in the same frame's messages.
  if (!scene_started_)
    spawn_on_start_ = true;
  else
    after("spawn_avatar", 0, [this] { spawn_avatar(); });
}

void ConnectAndJoinRandom::on_start() {
  scene_started_ = true;
  if (spawn_on_start_) spawn_avatar();
  spawn_on_start_ = false;
}

void ConnectAndJoinRandom::spawn_avatar() {
  room::RoomClient* rc = room();
  if (!rc || !rc->in_room()) return;
  // Drawn x first, then y, so a seed gives the same spawn point; drawn again off walls and fighters.
  const auto draw = [this] { return random_square_point(engine().random(), kSpawnRange); };
  Vec3 position = SpawnArea(engine()).choose(draw, kSpawnRange);
  if (test_mode(engine())) position = {0, 0, 0};
  rc->instantiate(kAvatarTemplate, position, Quat::identity(), 0);
}

void ConnectAndJoinRandom::on_left_room() {
  end_match();
  if (!is_pending("goto_RmExit")) after("goto_RmExit", kExitDelay, [this] { goto_RmExit(); });
  engine().log().info("OnLeftRoom");
}

void ConnectAndJoinRandom::goto_RmExit() {
  gone_ = true;
  if (room::RoomClient* rc = room()) rc->load_level("room_name");
}

void ConnectAndJoinRandom::end_match() {
  if (GameWin* match = GameWin::registered(engine())) match->Leave();
}

void ConnectAndJoinRandom::on_disconnected(room::DisconnectCause cause) {
  if (gone_) return;
  if (cause == room::DisconnectCause::DisconnectByClientLogic) {
    gone_ = true;
    engine().load_scene(engine().internet_reachable() ? "room_name" : "room_start");
    return;
  }
  back_without_service(cause);
}

void ConnectAndJoinRandom::on_connection_failed(room::DisconnectCause cause) {
  engine().log().error("Cause: " + std::string(room::disconnect_cause_name(cause)));
}

void ConnectAndJoinRandom::on_application_pause(bool) {
  room::RoomClient* rc = room();
  if (rc && rc->in_room() && !rc->others().empty()) {
    if (const auto me = rc->local_player())
      // A courtesy before the pause: refused (no longer the master), the relay picks one itself.
      if (const auto next = rc->next_player(*me)) (void)rc->set_master(next->actor);
  }
  engine().log().info("Pause");
}

int ConnectAndJoinRandom::exit_award(int score) {
  if (score >= kFlatAwardScore) return kFlatAward;
  // Integer division drops the remainder: 7 gives 0 and 2999 gives 299. The cap also matters just
  // below the flat limit, where 3009 / 10 is already 300.
  return score <= 0 ? 0 : std::min(score / kScoreDivisor, kFlatAward);
}

// The score label as a decimal integer; a label that is missing or holds anything else counts as 0.
int ConnectAndJoinRandom::shown_score() const {
  const UI_Hero* hud = UI_Hero::In(engine());
  const TextLabel* label = hud ? hud->txt_score.get() : nullptr;
  if (!label) return 0;
  const std::string& text = label->text;
  int score = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, score);
  // When the number overflows, from_chars leaves score untouched but still moves end past the
  // digits, so end == last means the whole label was digits. Such a label counts as the largest
  // int and earns the flat award; a negative one falls through to the error below.
  if (ec == std::errc::result_out_of_range && end == last && text[0] != '-') return std::numeric_limits<int>::max();
  // A partial parse is refused too: "120 G" stops at the space, end differs from last, and the
  // result is 0 rather than 120.
  if (ec != std::errc() || end != last || text.empty()) {
    engine().log().error("exit: the score label does not hold a number: \"" + text + "\"");
    return 0;
  }
  return score;
}

void ConnectAndJoinRandom::Btn_Exit() {
  // The button stays up for the two seconds before the lobby loads; only the first press pays.
  if (exiting_) return;
  exiting_ = true;
  engine().clock().set_time_scale(1);
  // Before the room is even left: a clock that ran out now would pause the return to the lobby.
  end_match();
  pay_exit_award();
  room::RoomClient* rc = room();
  if (!rc) return;
  if (rc->offline_mode()) rc->destroy_all();
  // Without a room to leave (the service went away) no leave is reported: the way back goes now.
  if (!rc->leave_room()) on_left_room();
}

void ConnectAndJoinRandom::pay_exit_award() {
  PreferenceStore& prefs = engine().prefs();
  const int balance = gold::add(prefs.get_int(pref::kGold), exit_award(shown_score()));
  // Unsaved, the award is not paid: the account is sent the gold the profile holds.
  save_or_log(engine(), {{pref::kGold, balance}}, "the exit award");
  saveHttps();
}

void ConnectAndJoinRandom::saveHttps() {
  auto* backend = engine().singletons().get<backend::AccountService>();
  if (!backend || !backend->initialised()) return;
  backend::LocalUser& user = backend->local_user();
  if (backend::presence_name(user.presence) != "Playing") return;
  user.custom_data[pref::kGold] = engine().prefs().get_int(pref::kGold);
  // The completion may come after the scene (and this behaviour) is gone: it only uses the engine's log.
  DebugLog& log = engine().log();
  backend->update_user([&log](bool ok, const std::string& error) {
    if (ok)
      log.info("Saved");
    else
      log.error("Failed: " + error);
  });
}

}  // namespace rf
