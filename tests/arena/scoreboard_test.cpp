// The in-match scoreboard: players then bots, highest score first with ties in collection order,
// the row limit, and the connection state once the room is left.
#include "arena/Table.h"
#include "arena_fixture.h"
#include "platform/engine/ui_controls.h"

namespace rf::test {
namespace {

using Rows = std::vector<std::string>;

class Scoreboard : public ArenaTest {
 protected:
  // A board of six rows, each showing "x" until the first pass.
  Table* board(int top) {
    nlohmann::json t = nlohmann::json::parse(R"({"name": "Board", "components": [{"type": "Table",
        "info_player_obj": ["@R0", "@R1", "@R2", "@R3", "@R4", "@R5"]}]})");
    t["components"][0]["top"] = top;
    for (int i = 0; i < 6; ++i)
      t["children"].push_back({{"name", "R" + std::to_string(i)},
                               {"components", {{{"type", "TextLabel"}, {"text", "x"}}}}});
    e.content().put_template("Board", t);
    SceneObject* o = e.spawn("Board");
    return o ? o->get<Table>() : nullptr;
  }
  void bots(std::initializer_list<std::pair<const char*, int>> list) {
    for (const auto& [name, score] : list) {
      AI_Control* b = bot({50, 50, 0}, name);
      b->player_score = score;
      b->cancel("lockPlayer");  // its steady income would move the scores under the board
    }
  }
};

TEST_F(Scoreboard, PlayersAndBotsByScoreWithTiesInCollectionOrder) {
  room->set_nickname("me");
  bots({{"敌人1", 20}, {"敌人2", 30}, {"敌人3", 20}, {"敌人4", 5}});
  Table* t = board(6);
  ASSERT_NE(t, nullptr);
  frames(1);
  // No "score" property yet: the player counts 0 and comes last.
  EXPECT_EQ(t->row_texts(), (Rows{"敌人2 - 30", "敌人1 - 20", "敌人3 - 20", "敌人4 - 5", " me - 0", ""}));
  room->set_local_property("score", 20);
  seconds(3);
  // The player ties with two bots and, collected first, leads them.
  EXPECT_EQ(t->row_texts(), (Rows{"敌人2 - 30", " me - 20", "敌人1 - 20", "敌人3 - 20", "敌人4 - 5", ""}));
}

// The own row is the number the HUD shows: the live avatar's score, and once the avatar is gone
// the last one it had; the "score" property follows every change at once, not a second later.
TEST_F(Scoreboard, TheOwnRowShowsWhatTheHudShowsAlsoAfterTheAvatarDied) {
  room->set_nickname("me");
  Player_Control* p = avatar({0, 0, 0});
  Table* t = board(6);
  frames(1);
  p->player_score = 132;
  frames(1);
  EXPECT_EQ(room->local_player()->property("score"), 132) << "published as it changed";
  seconds(3.1);
  EXPECT_EQ(t->row_texts()[0], " me - 132");
  p->player_score = 150;
  frames(1);
  e.destroy(&p->object());  // within the second, before the once-a-second publication
  frames(1);
  seconds(3.1);
  EXPECT_EQ(t->row_texts()[0], " me - 150");
}

TEST_F(Scoreboard, TopLimitsTheRowsAndClearsTheRest) {
  struct Case {
    int top;
    Rows rows;
  };
  const Case cases[] = {
      {0, {"", "", "", "", "", ""}},
      {2, {"b - 9", "a - 3", "", "", "", ""}},
      {6, {"b - 9", "a - 3", " me - 0", "", "", ""}},
  };
  room->set_nickname("me");
  bots({{"a", 3}, {"b", 9}});
  for (const Case& c : cases) {
    SCOPED_TRACE("top " + std::to_string(c.top));
    Table* t = board(c.top);
    frames(1);
    EXPECT_EQ(t->row_texts(), c.rows);
    e.destroy(&t->object());
  }
}

// A name fits the panel: 18 columns, a CJK character two, a Thai vowel mark none; longer ones end
// in "…" without splitting a character.
TEST(ScoreboardNames, ALongNameIsCutToTheBoardsWidth) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"", ""},
      {" short", " short"},
      {"123456789012345678", "123456789012345678"},
      {"1234567890123456789", "12345678901234567…"},
      {"正在生成敌人正在生成", "正在生成敌人正在…"},
      {"敌人一二三四五六七", "敌人一二三四五六七"},
      {"a敌人一二三四五六七", "a敌人一二三四五六…"},
      {"สวัสดีครับสวัสดีครับ", "สวัสดีครับสวัสดีครับ"},
      {std::string(30, 'W'), std::string(17, 'W') + "…"},
      {"\xE6\x95", "\xE6\x95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Table::fit_name(c.name), c.shown);
  }
  EXPECT_EQ(Table::row_text({"正在生成敌人正在生成敌人", 12}), "正在生成敌人正在… - 12");
}

TEST_F(Scoreboard, OutsideARoomTheFirstRowShowsTheConnectionState) {
  room->set_nickname("me");
  bots({{"a", 3}});
  Table* t = board(6);
  frames(1);
  const Rows in_room = t->row_texts();
  ASSERT_EQ(in_room[0], "a - 3");
  ASSERT_TRUE(room->leave_room());
  seconds(3.5);
  ASSERT_FALSE(room->in_room());
  Rows expected = in_room;
  expected[0] = std::string(room->state_name());
  EXPECT_EQ(t->row_texts(), expected);
}

TEST_F(Scoreboard, APausedClockHoldsTheLastList) {
  bots({{"a", 3}});
  Table* t = board(6);
  frames(1);
  e.clock().set_time_scale(0);
  bots({{"b", 50}});
  seconds(10);
  EXPECT_EQ(t->row_texts()[0], "a - 3");
  e.clock().set_time_scale(1);
  seconds(3);
  EXPECT_EQ(t->row_texts()[0], "b - 50");
}

TEST_F(Scoreboard, ATopBeyondTheRowsOrNoRowsIsAContentError) {
  EXPECT_EQ(board(7), nullptr);
  EXPECT_EQ(board(-1), nullptr);
  e.content().put_template("Bare", nlohmann::json::parse(R"({"name": "Bare", "components": [{"type": "Table"}]})"));
  EXPECT_EQ(e.spawn("Bare"), nullptr);
}

}  // namespace
}  // namespace rf::test
