// What the game does when the profile cannot store a change of several keys: a purchase, a level's
// result and an account's merge are each one write, so a fault anywhere in it (the file refusing
// the second key after the first was written) stores nothing, and the game then holds what the
// profile holds: no hero without its price, no gold without the level, no account played on values
// the profile lacks. The profile is the real SQLite store; the fault comes from inside its file.
#include <algorithm>
#include <optional>

#include "arena/Control_Map.h"
#include "arena/GameWin.h"
#include "lobby/account_session.h"
#include "lobby_fixture.h"
#include "platform/engine/sqlite_preference_store.h"
#include "platform/engine/ui_text.h"
#include "tests/prefs/pref_entry_print.h"
#include "tests/prefs/refused_key.h"
#include "tests/prefs/temp_folder.h"

namespace rf::test {
namespace {

namespace fs = std::filesystem;

// The profile folder, made before the engine that uses it.
struct ProfileOnDisk {
  TempFolder temp;
  fs::path folder() const { return temp.path() / "profile"; }
  fs::path file() const { return folder() / "prefs.sqlite3"; }
  std::unique_ptr<PreferenceStore> open() const {
    SqliteOpenResult opened = SqlitePreferenceStore::open(folder());
    EXPECT_TRUE(opened.store) << opened.error;
    return std::move(opened.store);
  }
  // What the file holds (of `keys` only, when given), read by a store of its own.
  std::vector<PrefEntry> on_disk(const std::vector<std::string>& keys = {}) const {
    SqliteReadResult read = SqlitePreferenceStore::read_only(folder());
    EXPECT_TRUE(read.ok) << read.error;
    std::vector<PrefEntry> out;
    for (const PrefEntry& e : read.values.all())
      if (keys.empty() || std::find(keys.begin(), keys.end(), e.key) != keys.end()) out.push_back(e);
    return out;
  }
};

class UnsavedProfile : protected ProfileOnDisk, public LobbyTest {
 protected:
  UnsavedProfile() : LobbyTest(true, ProfileOnDisk::open()) { ui_text(e)->set_language(Language::en); }

  // A profile past its first run with `gold`, the starting heroes, and at `level`.
  void fill(int gold, int level = 0) {
    std::vector<PrefEntry> profile{{"ver", 1}, {"gold", gold}, {"level", level}};
    for (int i = 0; i < 6; ++i) profile.push_back({"hero" + std::to_string(i), 1});
    ASSERT_TRUE(e.prefs().set_all(profile));
  }
  std::string note() { return e.find("ShopDialog/Note")->get<TextLabel>()->text; }
  bool buy(int idd) {
    return shop().at(static_cast<size_t>(idd))->get<Button>()->click() && click("ShopDialog/Confirm/Box/BtnBuy");
  }
  void win_level() {
    ASSERT_TRUE(e.load_scene_now("room_game"));
    e.for_each_behaviour([](Behaviour& b) {
      if (auto* map = dynamic_cast<Control_Map*>(&b)) map->maxAI_Offline = 0;
    });
    e.frame();
    GameWin* game = GameWin::registered(e);
    ASSERT_NE(game, nullptr);
    for (int k = 0; k < game->GameTarget; ++k) game->count_kill();
    e.frame();
    ASSERT_TRUE(click("Outcome/WinPanel/BtnWin"));
  }
};

TEST_F(UnsavedProfile, APurchaseThatCannotBeStoredIsNotGrantedAndCostsNothing) {
  for (const char* refused : {"gold", "hero6"}) {
    SCOPED_TRACE(std::string("the file refuses ") + refused);
    fill(1000);
    ASSERT_TRUE(e.prefs().set_int("hero6", 0));
    open_lobby();
    const std::vector<PrefEntry> before = on_disk();
    {
      RefusedKey fault(file(), refused);
      ASSERT_EQ(fault.error(), "");
      ASSERT_TRUE(buy(6));
    }
    EXPECT_EQ(pref("gold"), 1000);
    EXPECT_EQ(pref("hero6"), 0) << "no hero the profile does not hold";
    EXPECT_EQ(on_disk(), before) << "nothing of the purchase reached the file";
    EXPECT_EQ(note(), "The profile could not be saved: Blaster was not bought");
    EXPECT_TRUE(e.log().contains("not saved in the profile"));
    e.frame();
    EXPECT_EQ(lobby()->txt_gold->text, "1000G");
    EXPECT_EQ(price(6), "800G") << "still for sale";

    ASSERT_TRUE(buy(6)) << "the fault gone, the purchase goes through";
    EXPECT_EQ(pref("gold"), 200);
    EXPECT_EQ(pref("hero6"), 1);
    EXPECT_EQ(note(), "Blaster bought!");
  }
}

TEST_F(UnsavedProfile, ALevelResultThatCannotBeStoredPaysNoGoldWithoutTheLevel) {
  for (const char* refused : {"gold", "level"}) {
    SCOPED_TRACE(std::string("the file refuses ") + refused);
    fill(50, 0);
    const std::vector<PrefEntry> before = on_disk();
    {
      RefusedKey fault(file(), refused);
      ASSERT_EQ(fault.error(), "");
      win_level();
    }
    EXPECT_EQ(pref("gold"), 50);
    EXPECT_EQ(pref("level"), 0);
    EXPECT_EQ(on_disk(), before);
    EXPECT_TRUE(e.log().contains("the level's reward not saved in the profile"));
    e.frame();
    EXPECT_EQ(e.scene_name(), "room_loading") << "play goes on";
  }
  win_level();
  EXPECT_EQ(pref("gold"), 350) << "the same level pays once it can be stored";
  EXPECT_EQ(pref("level"), 1);
}

// The merge of an account whose gold and heroes the profile cannot take: the profile keeps its own,
// and the account is not played, so the profile's older values are never uploaded over it.
TEST_F(UnsavedProfile, AMergeThatCannotBeStoredChangesNeitherSide) {
  auto a = accounts();
  a->track_stored = true;
  fill(900);
  // In step with the account when it last confirmed, so nothing is marked as owed meanwhile.
  ASSERT_TRUE(e.prefs().set_all({{pref::kAccountId, "id-42"}, {pref::kAccountGold, 900}}));
  a->kept_session = true;
  a->account = {backend::Presence::Playing, "id-42", "ringo", {{"gold", 5000}, {"hero8", 1}}};
  // The keys a merge writes; opening the lobby writes others of its own (the name, the region).
  const std::vector<std::string> merged = {"gold", "hero8", pref::kAccountId, pref::kAccountGold, pref::kAccountDirty};
  const std::vector<PrefEntry> before = on_disk(merged);
  {
    RefusedKey fault(file(), "hero8");
    ASSERT_EQ(fault.error(), "");
    open_lobby();
    for (int i = 0; i < 60 && a->user.id.empty(); ++i) e.frame();
    ASSERT_EQ(a->user.id, "id-42") << "the kept session was taken up";
    for (int i = 0; i < 120; ++i) e.frame();
  }
  EXPECT_EQ(on_disk(merged), before);
  EXPECT_EQ(pref("gold"), 900);
  EXPECT_EQ(pref("hero8"), 0);
  EXPECT_NE(a->user.presence, backend::Presence::Playing);
  EXPECT_TRUE(a->sent.empty()) << "nothing uploaded over the account";
  EXPECT_TRUE(e.log().contains("the account's merge with this profile not saved in the profile"));
}

}  // namespace
}  // namespace rf::test
