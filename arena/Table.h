#pragma once
// The in-match scoreboard: a fixed column of text rows listing the room's players and the arena's
// bots by score, highest first, rebuilt every 3 s of game time (so it stands still while the clock
// is paused). Outside a room the first row shows the room service's connection state instead.
// The local player's row shows the live score of the local avatar, the number the HUD shows (the
// published property trails it); other players' rows show their published "score". When the match
// is decided the board is rebuilt once more, so the standing under a result panel is the final one.
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"

namespace rf {

// One scoreboard entry.
struct Table_score {
  std::string info_player;
  int score = 0;
};

class Table : public Behaviour {
 public:
  static constexpr float kRefreshSeconds = 3;

  std::vector<ObjectRef> info_player_obj;  // the rows, top to bottom, each with a text label
  int top = 0;                             // how many rows are filled at most

  // Players (" " + nickname, their "score" property, or for the local player its avatar's live
  // score while it lives) in the room's order, then bots.
  std::vector<Table_score> collect() const;
  // Highest score first; equal scores keep their collection order.
  static void sort_scores(std::vector<Table_score>& entries);
  // A row's name in at most kNameColumns columns (a wide CJK character takes two, a combining
  // mark none), cut with "…" when longer, so a long nickname stays inside the board's panel.
  static constexpr int kNameColumns = 18;
  static std::string fit_name(const std::string& name);
  static std::string row_text(const Table_score& entry);
  // The row labels' texts, top to bottom (empty for a row without a label).
  std::vector<std::string> row_texts() const;

  void on_start() override;
  void on_frame() override;

 private:
  Routine Load_Score();
  void refresh();
  void set_row(size_t row, std::string text);
  bool final_shown_ = false;  // the pass made when the match was decided
};

}  // namespace rf
