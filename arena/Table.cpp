#include "arena/Table.h"

#include <algorithm>

#include "arena/AI_Control.h"
#include "arena/GameWin.h"
#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"
#include "platform/room/room_client.h"

namespace rf {
namespace {

// The code point at `i` (advancing `i`); a broken byte reads as itself, one column wide.
char32_t next_code_point(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (i + extra >= s.size()) return byte(i++);  // cut short
  char32_t cp = extra ? (lead & (0x3F >> extra)) : lead;
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return byte(i++);
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

int columns_of(char32_t cp) {
  const bool mark = (cp >= 0x300 && cp <= 0x36F) || cp == 0xE31 || (cp >= 0xE34 && cp <= 0xE3A) ||
                    (cp >= 0xE47 && cp <= 0xE4E) || (cp >= 0x200B && cp <= 0x200D);
  if (mark) return 0;
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x1F300;
  return wide ? 2 : 1;
}

// Null when the row's object is gone or has no label; set_row then writes nothing.
TextLabel* label_of(const ObjectRef& row) {
  SceneObject* o = row.get();
  return o ? o->get_in_children<TextLabel>() : nullptr;
}

}  // namespace

std::vector<Table_score> Table::collect() const {
  std::vector<Table_score> out;
  const UI_Hero* hud = UI_Hero::In(engine());
  const Player_Control* me = hud ? hud->player.get() : nullptr;
  if (const room::RoomClient* rc = room())
    for (const room::Player& p : rc->players()) {
      const bool live = p.is_local && me;
      out.push_back({" " + p.nickname, live ? me->player_score : p.property(Player_Control::kScoreProperty)});
    }
  for (SceneObject* o : engine().find_with_tag("Player")) {
    if (o->marked_for_destroy()) continue;
    if (const AI_Control* bot = o->get<AI_Control>()) out.push_back({bot->player_name, bot->player_score});
  }
  return out;
}

void Table::sort_scores(std::vector<Table_score>& entries) {
  // The sort has to be stable: players are collected before bots, so on equal scores a player
  // stands above a bot.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Table_score& a, const Table_score& b) { return a.score > b.score; });
}

std::string Table::fit_name(const std::string& name) {
  constexpr int kEllipsisColumns = 1;
  int used = 0;
  size_t cut = std::string::npos;  // where the name is cut if it does not fit whole
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    const int w = columns_of(next_code_point(name, i));
    if (cut == std::string::npos && used + w > kNameColumns - kEllipsisColumns) cut = start;
    used += w;
    if (used > kNameColumns) return name.substr(0, cut) + "…";
  }
  return name;
}

std::string Table::row_text(const Table_score& entry) {
  return fit_name(entry.info_player) + " - " + std::to_string(entry.score);
}

std::vector<std::string> Table::row_texts() const {
  std::vector<std::string> out;
  for (const ObjectRef& row : info_player_obj) {
    const TextLabel* t = label_of(row);
    out.push_back(t ? t->text : std::string());
  }
  return out;
}

void Table::set_row(size_t row, std::string text) {
  if (row >= info_player_obj.size()) return;
  if (TextLabel* t = label_of(info_player_obj[row])) t->text = std::move(text);
}

void Table::on_start() { start_routine(Load_Score()); }

void Table::on_frame() {
  // The clock stops under a result panel, and with it the 3 s pass: show the final standing first.
  if (final_shown_) return;
  const GameWin* match = GameWin::registered(engine());
  if (!match || !match->decided()) return;
  final_shown_ = true;
  refresh();
}

Routine Table::Load_Score() {
  for (;;) {
    refresh();
    co_await wait_seconds(kRefreshSeconds);
  }
}

void Table::refresh() {
  const room::RoomClient* rc = room();
  if (!rc || !rc->in_room()) {
    set_row(0, rc ? std::string(rc->state_name()) : std::string());
    return;
  }
  std::vector<Table_score> entries = collect();
  sort_scores(entries);
  // Never past the last row, whatever `top` says.
  const size_t rows = info_player_obj.size();
  const size_t shown = std::min({entries.size(), rows, top < 0 ? rows : static_cast<size_t>(top)});
  for (size_t i = 0; i < shown; ++i) set_row(i, row_text(entries[i]));
  for (size_t i = shown; i < rows; ++i) set_row(i, "");
}

}  // namespace rf
