// The exit button of the game scene: the shown score becomes gold, the playing account gets a
// copy, offline the room's objects are cleaned up, and the room is left.
#include "arena/UI_Hero.h"
#include "arena_fixture.h"
#include "lobby/ConnectAndJoinRandom.h"
#include "platform/backend/account_service.h"
#include "platform/engine/ui_controls.h"

namespace rf::test {
namespace {

// An accounts client whose state the test sets and whose updates it answers.
struct FakeAccounts : backend::AccountService {
  bool ready = true;
  backend::LocalUser user;
  // Copies of custom_data taken at the moment of the request, so later changes to the user do not
  // alter them.
  std::vector<backend::CustomData> sent;
  // Completions are held here until deliver_completions(), which lets a test look at the state
  // between request and answer.
  std::vector<backend::Completion> waiting;
  bool answer_ok = true;

  bool initialised() const override { return ready; }
  backend::LocalUser& local_user() override { return user; }
  void update_user(backend::Completion done) override {
    sent.push_back(user.custom_data);
    waiting.push_back(std::move(done));
  }
  void register_user(const std::string&, const std::string&, const std::string&, backend::Reply) override {}
  void log_in(const std::string&, const std::string&, backend::Reply) override {}
  void reset_password(const std::string&, backend::Reply) override {}
  void confirm_reset(const std::string&, const std::string&, const std::string&, backend::Reply) override {}
  void deliver_completions() override {
    auto now = std::move(waiting);
    waiting.clear();
    for (auto& done : now) done(answer_ok, answer_ok ? "" : "quota exceeded");
  }
};

class ExitAward : public ::testing::Test {
 protected:
  ExitAward() : e(arena_config()) { set_up_engine(e); }

  void open_game(int gold) {
    EXPECT_TRUE(e.prefs().set_int("gold", gold));
    ASSERT_TRUE(e.load_scene_now("room_game"));
    e.frame();
    room = e.module<room::RoomClient>();
    ASSERT_TRUE(room->in_room());
  }
  void show_score(const std::string& text) { UI_Hero::In(e)->txt_score->text = text; }
  bool press_exit() { return e.find("BtnExit")->get<Button>()->click(); }
  std::shared_ptr<FakeAccounts> accounts() {
    auto a = std::make_shared<FakeAccounts>();
    e.singletons().set<backend::AccountService>(a);
    return a;
  }

  Engine e;
  room::RoomClient* room = nullptr;
};

TEST(ExitAwardRule, ScoreToGold) {
  // A tenth of the score, rounded down and held between 0 and 300: 2999 gives 299, 3011 would give
  // 301 but is cut to 300, and -50 gives 0.
  const std::pair<int, int> cases[] = {{0, 0},      {9, 0},      {10, 1},      {2999, 299}, {3000, 300},
                                       {3009, 300}, {3010, 300}, {3011, 300},  {99999, 300}, {-50, 0}};
  for (const auto& [score, gold] : cases) EXPECT_EQ(ConnectAndJoinRandom::exit_award(score), gold) << score;
}

TEST_F(ExitAward, TheShownScoreIsPaidAndTheRoomIsLeft) {
  // Text that is not wholly a number pays nothing, so "12abc" gives 0 and not 1. A number too
  // large for a 32-bit int still pays the full 300.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"9", 0}, {"2999", 299}, {"3009", 300}, {"3010", 300},
                                               {"250000", 300}, {"", 0}, {"12abc", 0}, {"99999999999", 300}, {"lots", 0}};
  for (const auto& [text, gold] : cases) {
    SCOPED_TRACE(std::string("score \"") + text + "\"");
    open_game(700);
    e.clock().set_time_scale(0);  // an outcome panel or a pause may be holding the clock
    show_score(text);
    ASSERT_TRUE(press_exit());
    // Checked before any frame runs: the gold is stored within the click itself, while the room is
    // left by the following frame.
    EXPECT_EQ(e.prefs().get_int("gold"), 700 + gold);
    EXPECT_EQ(e.clock().time_scale(), 1);
    e.frame();
    EXPECT_FALSE(room->in_room());
  }
}

TEST_F(ExitAward, OfflineTheRoomsObjectsAreDestroyedAndTheLobbyFollowsTwoSecondsLater) {
  open_game(0);
  for (int i = 0; i < 30; ++i) e.frame();  // the spawner has added its bots
  ASSERT_GT(e.count_with_tag("Player"), 1u);
  show_score("120");
  ASSERT_TRUE(press_exit());
  e.frame();
  EXPECT_EQ(e.count_with_tag("Player"), 0u) << "avatar and bots are gone";
  EXPECT_EQ(e.prefs().get_int("gold"), 12);
  ASSERT_TRUE(press_exit());  // pressed again while the lobby is on its way: nothing more is paid
  EXPECT_EQ(e.prefs().get_int("gold"), 12);
  // 125 frames at 60 Hz are about 2.08 seconds, just past the two-second wait. The loop ends early
  // once the scene changes.
  for (int i = 0; i < 125 && e.scene_name() == "room_game"; ++i) e.frame();
  EXPECT_EQ(e.scene_name(), "room_name");
}

TEST_F(ExitAward, AfterTheAvatarDiedTheLastShownScoreIsStillPaid) {
  open_game(5);
  UI_Hero* hud = UI_Hero::In(e);
  ASSERT_NE(hud->player.get(), nullptr);
  // The HUD shows the avatar's score each frame; after the avatar is gone the label keeps it.
  hud->player->player_score = 470;
  e.frame();
  ASSERT_EQ(hud->txt_score->text, "470");
  e.destroy(&hud->player->object());
  e.frame();
  ASSERT_TRUE(press_exit());
  // The start of 5 plus 470 / 10 = 47.
  EXPECT_EQ(e.prefs().get_int("gold"), 52);
}

TEST_F(ExitAward, OnlyAPlayingAccountGetsTheGoldAndTheOutcomeIsLogged) {
  struct Case {
    bool initialised;
    backend::Presence presence;
    bool ok;
    bool sent;
  };
  const Case cases[] = {
      {false, backend::Presence::Playing, true, false},
      {true, backend::Presence::Offline, true, false},
      {true, backend::Presence::Online, true, false},
      {true, backend::Presence::Playing, true, true},
      {true, backend::Presence::Playing, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(backend::presence_name(c.presence)) + (c.initialised ? "" : ", not initialised"));
    auto a = accounts();
    a->ready = c.initialised;
    a->user.presence = c.presence;
    // An entry unrelated to gold, which shows that the update adds to the account's data and does
    // not replace it.
    a->user.custom_data = {{"hero7", 1}};
    a->answer_ok = c.ok;
    open_game(100);
    // Cleared after the scene is up, so the searches below see only messages from this row's exit.
    e.log().clear();
    show_score("500");
    ASSERT_TRUE(press_exit());
    EXPECT_EQ(e.prefs().get_int("gold"), 150) << "the local gold never depends on the account";
    ASSERT_EQ(a->sent.size(), c.sent ? 1u : 0u);
    // Rows without a request have no completion to wait for.
    if (!c.sent) continue;
    EXPECT_EQ(a->sent[0], (backend::CustomData{{"gold", 150}, {"hero7", 1}}));
    EXPECT_FALSE(e.log().contains("Saved")) << "the completion comes later, on a frame";
    e.frame();
    EXPECT_EQ(e.log().contains("Saved"), c.ok);
    EXPECT_EQ(e.log().contains("Failed: quota exceeded"), !c.ok);
  }
}

}  // namespace
}  // namespace rf::test
