#pragma once
// A bot: a networked fighter with the avatar's economy, created by the master client and owned by
// the room at first. Every peer holds a copy and takes bullet hits on it; the copy on the peer
// that owns the bot decides: it wanders or chases, locks onto the nearest fighter its sensor
// finds (turning to it and firing), builds heroes from its row of the hero table, streams its
// health and score each network tick, and decides death. A peer that sees a bot hit without
// owning it asks for it to be handed to the shooter's owner, so a bot is usually run by the last
// player who shot it; the invoked routines run on every copy and check ownership each time.
#include <array>
#include <cstdint>

#include "arena/Collector.h"
#include "arena/hand_over.h"
#include "platform/engine/layers.h"
#include "platform/room/state_stream.h"

namespace rf::phys {
class ProximitySensor;
}

namespace rf {

class ScrAmm;

class AI_Control : public Collector, public room::StreamedState {
 public:
  static constexpr int kKillReward = 20;  // score and box points per "AddScore"
  static constexpr int kBoxReward = 20;
  // Hero choices: row `step_random`, any column; rows past the table pick from the whole catalogue.
  static constexpr int kTableRows = 8;
  static constexpr int kTableColumns = 7;
  using HeroTable = std::array<std::array<int, kTableColumns>, kTableRows>;
  static constexpr HeroTable kHeroTable = {{{1, 1, 4, 4, 1, 0, 0},
                                            {0, 0, 1, 1, 1, 1, 1},
                                            {2, 3, 3, 4, 4, 9, 10},
                                            {0, 1, 3, 5, 8, 12, 12},
                                            {1, 6, 6, 10, 13, 12, 12},
                                            {2, 2, 4, 4, 4, 9, 10},
                                            {1, 1, 12, 13, 14, 15, 10},
                                            {1, 7, 8, 9, 13, 15, 10}}};
  static constexpr int kStepRandomEnd = kTableRows * kTableColumns + 3;  // step_random is 0..58
  static constexpr float kFirstDecision = 3;  // seconds before the first move, lock and build
  static constexpr float kMovePeriod = 10;
  static constexpr float kLockPeriod = 2;
  static constexpr float kBuildPeriod = 2;
  // Bots made together (the spawner's, one per 2 s, share a phase too) would run their 2 s timers
  // in one frame; each bot's timers start up to this much later, by its identity number.
  static constexpr float kTimerSpread = 2;
  static constexpr float kChaseRange = 10000;  // planar distance below which a fighter may be chased
  static constexpr int kChaseJitter = 5;       // the chase point lies -5..4 units off the fighter
  static constexpr int kWanderRange = 180;     // wander points -180..179 on x and y
  static constexpr int kStartBox = 50, kStartBoxSpread = 300;       // owner: 50..349 box points
  static constexpr int kStartScore = 50, kStartScoreSpread = 500;   // owner: 50..549 score
  static constexpr const char* kPlayerTag = "Player";
  static constexpr const char* kKilledByPlayer = "被玩家摧毁";
  // The remote call, on the bot, from the peer that ran it to the player whose hero destroyed it.
  static constexpr const char* kBotKilled = "BotKilled";

  float player_speed = 0;  // units per second
  Vec3 move_tranform{};    // where the bot walks
  ObjectRef lock_tranform;  // the target; absent: none
  float size = 0;
  LayerMask layer_mask = 0;
  int mode_ai = 0;  // 0 wander, 1 chase: the mode of the next move
  Ref<phys::ProximitySensor> sensor;
  int step_random = 0;  // the hero table row, drawn once at creation
  HeroTable ranHero = kHeroTable;

  int box_reward() const override { return kBoxReward; }
  void AddScore() override;
  // Offline, once a second: hero rings far from the camera are hidden.
  void ShowHero() { show_heroes_near_camera(); }
  // Every 10 s, owner only: the next point to walk to, then a fresh mode.
  void lockMove();
  // Seconds past kFirstDecision at which this bot's timers start: 0..kTimerSpread, the same on every
  // peer (it comes from the network identity number, not from a draw).
  float timer_phase() const;
  // The fighter a chase heads for: the nearest other one in range; null when none.
  const SceneObject* chase_target() const;
  // Every 2 s: a point of score and box on every copy; on the owner, a target from the sensor.
  void lockPlayer();
  // Every 2 s, owner only: one hero from the bot's row, when it can pay and has fewer than 18.
  void CreHero();
  // The catalogue entry the next build tries, for a catalogue of `catalogue_size` entries.
  int choose_hero(int catalogue_size);
  // The turn about z that faces from `from` toward `target`.
  static Quat XLookRotation2D(Vec3 target, Vec3 from);

  // The per-tick stream: health (32-bit float), then score (32-bit integer).
  void write_state(room::StateStream& out) override;
  void read_state(room::StateStream& in) override;
  // Streams refused as short or carrying a health that is not a finite number.
  uint64_t dropped_states() const { return dropped_states_; }

  void on_create() override;
  void on_frame() override;
  void on_after_frame() override;
  void on_contact(SceneObject& other) override;

 private:
  void start_owner();
  void walk(float dt);
  void aim();
  void die(const SceneObject& bullet, SceneObject* shooter);
  // Tells the player whose hero fired the killing bullet, wherever the bot ran; nobody for a bot's heroes.
  void report_player_kill(const SceneObject& bullet, const SceneObject* shooter);
  // On the killer's peer: counts the kill for the local player, once per bot.
  void count_player_kill();
  HandOver hand_over_;
  uint64_t dropped_states_ = 0;
  bool dead_ = false;  // the owner already decided this bot's death
  bool kill_counted_ = false;  // this peer counted the bot as its player's kill
};

}  // namespace rf
