#include "arena/bot_names.h"

#include "arena/AI_Control.h"
#include "platform/room/room_client.h"

namespace rf {

std::string free_bot_name(const std::string& prefix, int drawn, const std::set<std::string>& taken) {
  constexpr int span = kBotNumberEnd - kBotNumberFirst;
  const int start = ((drawn - kBotNumberFirst) % span + span) % span;
  for (int i = 0; i < span; ++i) {
    std::string name = prefix + std::to_string(kBotNumberFirst + (start + i) % span);
    if (!taken.count(name)) return name;
  }
  return prefix + std::to_string(kBotNumberFirst + start);
}

std::set<std::string> fighter_names(const Engine& engine) {
  std::set<std::string> names;
  for (SceneObject* o : engine.find_with_tag("Player"))
    if (const AI_Control* bot = o->get<AI_Control>(); bot && !o->marked_for_destroy()) names.insert(bot->player_name);
  if (const auto* rc = engine.module<room::RoomClient>())
    for (const room::Player& p : rc->players()) names.insert(p.nickname);
  return names;
}

}  // namespace rf
