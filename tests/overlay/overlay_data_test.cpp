// What the developer overlay shows: frame-time statistics, message rates and the room's state.
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/overlay/overlay_data.h"
#include "platform/room/room_client.h"
#include "platform/room/session.h"
#include "platform/sound/sound_system.h"

namespace rf::test {
namespace {

using overlay::FrameTimes;
using overlay::RateMeter;

// Feeds made-up frame times, counters and clock values to the overlay's statistics, first to
// FrameTimes and RateMeter alone, then through OverlayStats with an engine, a room and sound.
// gather() collects one snapshot into OverlayData, and overlay_lines() turns that into text. The
// caller passes the time in, so the rates come out the same on a machine of any speed.
TEST(FrameTimes, MedianAndP99OverTheWindow) {
  struct Case {
    const char* name;
    std::vector<double> times;
    size_t window;
    double last, median, p99;
  };
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i);
  std::vector<double> one_spike(200, 16.0);
  one_spike[50] = 250;
  std::vector<double> old_spike = one_spike;
  old_spike.insert(old_spike.end(), 300, 8.0);  // the spike and the 16 ms frames have left the window
  // A percentile is a sample that occurred, not an average: the median of 1..100 is 50, not 50.5.
  // For 200 frames the 99th percentile is the 198th smallest, so three spikes fill places 198 to
  // 200 and show, while a single one sits at 200 and does not.
  const Case cases[] = {
      {"none", {}, 10, 0, 0, 0},
      {"one", {5}, 10, 5, 5, 5},
      {"1..100", hundred, 300, 100, 50, 99},
      {"three spikes in 200", [] { std::vector<double> v(200, 16.0); v[3] = v[9] = v[77] = 300; return v; }(), 300, 16, 16, 300},
      {"one spike in 200", one_spike, 300, 16, 16, 16},  // below the 99th percentile's reach
      {"window forgets", old_spike, 300, 8, 8, 8},
      {"shuffled", {9, 1, 8, 2, 7, 3, 6, 4, 5}, 300, 5, 5, 9},
  };
  for (const Case& c : cases) {
    FrameTimes f(c.window);
    for (double t : c.times) f.add(t);
    EXPECT_DOUBLE_EQ(f.last(), c.last) << c.name;
    EXPECT_DOUBLE_EQ(f.median(), c.median) << c.name;
    EXPECT_DOUBLE_EQ(f.p99(), c.p99) << c.name;
    // The count stops at the window: 500 samples in a window of 300 give 300.
    EXPECT_EQ(f.count(), std::min(c.times.size(), c.window)) << c.name;
  }
}

TEST(RateMeter, PerSecondOverWholeWindowsAndACounterThatGoesBack) {
  RateMeter r(1.0);
  EXPECT_EQ(r.per_second(), 0);
  // The first sample only sets the starting point; the 100 already counted does not enter the
  // rate.
  r.sample(10.0, 100);
  r.sample(10.5, 150);
  EXPECT_EQ(r.per_second(), 0) << "no whole window yet";
  r.sample(11.0, 160);
  // From 10.0 to 11.0 the counter rose from 100 to 160, hence 60. The sample at 10.5 did not start
  // a new window.
  EXPECT_DOUBLE_EQ(r.per_second(), 60);
  r.sample(13.0, 260);  // a long frame: the rate is over the time that really passed
  EXPECT_DOUBLE_EQ(r.per_second(), 50);
  r.sample(13.5, 5);  // a new session counts from zero again
  // The fall from 260 to 5 clears the rate and makes 5 the new starting point, so the next window
  // gives 35 - 5 = 30.
  EXPECT_EQ(r.per_second(), 0);
  r.sample(14.5, 35);
  EXPECT_DOUBLE_EQ(r.per_second(), 30);
}

TEST(OverlayData, GathersTheSceneTheRoomAndTheSound) {
  Engine e;
  e.content().put_scene("arena", nlohmann::json::parse(R"({"objects": [{"name": "a"}, {"name": "b"}]})"));
  auto rc = std::make_unique<room::RoomClient>(e, room::RegionConfig::defaults());
  // The engine takes ownership below, so this plain pointer is valid only as long as e lives.
  room::RoomClient* room = rc.get();
  e.add_module(std::move(rc));
  e.add_module(std::make_unique<sound::SoundSystem>(e, std::make_unique<sound::NullAudioOutput>()));
  ASSERT_TRUE(e.load_scene_now("arena"));
  overlay::OverlayStats stats;

  // Gathered before a room exists, this snapshot shows the idle state and gives the message rates
  // their starting point at time 0.
  overlay::OverlayData d = stats.gather(e, 0.0);
  EXPECT_EQ(d.scene, "arena");
  EXPECT_EQ(d.objects, 2u);
  EXPECT_TRUE(d.has_room);
  EXPECT_EQ(d.state, "Uninitialized");
  EXPECT_TRUE(d.room.empty());
  EXPECT_TRUE(d.has_sound);
  EXPECT_EQ(d.audio, "silent");

  room->set_nickname("ann");
  // Offline mode comes before create_room, so the room is joined without a server.
  room->set_offline_mode(true);
  ASSERT_TRUE(room->create_room({.name = "room"}));
  double now = 0;
  for (int i = 0; i < 90; ++i) {
    // One slow frame among 90 is enough to show here: the 99th percentile is the 90th smallest,
    // the 40 ms one, while the median stays 2.
    stats.record_frame(i == 45 ? 40.0 : 2.0);
    room->set_local_property("score", i);  // one message out per frame
    e.frame();
    // Ninety steps of 1/60 s make 1.5 s, enough for one whole rate window; the tolerance of 2
    // below absorbs frames falling at its edge.
    now += 1.0 / 60;
    d = stats.gather(e, now);
  }
  EXPECT_EQ(d.state, "Joined");
  EXPECT_TRUE(d.offline);
  EXPECT_EQ(d.room, "room");
  EXPECT_EQ(d.players, 1u);
  EXPECT_TRUE(d.local_is_master);
  EXPECT_EQ(d.master, "ann #1");
  EXPECT_EQ(d.ping_ms, 0u) << "offline has no round trip";
  EXPECT_NEAR(d.messages_out_per_s, 60, 2);
  EXPECT_DOUBLE_EQ(d.frame_median_ms, 2.0);
  EXPECT_DOUBLE_EQ(d.frame_p99_ms, 40.0);
  EXPECT_EQ(d.frames_in_window, 90u);
  EXPECT_EQ(d.work_median_ms, 0) << "no work times recorded: none shown";
  const room::TrafficCounters t = room->traffic();
  EXPECT_GE(t.messages_sent, 90u);
  EXPECT_GE(t.messages_received, 1u);  // the room's own answers; a peer's own property changes are not echoed

  std::vector<std::string> lines = overlay::overlay_lines(d);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines[0].find("median 2.00  p99 40.00"), std::string::npos) << lines[0];
  EXPECT_NE(lines[3].find("room room  players 1  master ann #1 (this peer)"), std::string::npos) << lines[3];

  // Work times are kept apart from frame times. Of 3, 1, 2 the last is 2, the median 2 and the
  // 99th percentile the largest, 3.
  for (double ms : {3.0, 1.0, 2.0}) stats.record_work(ms);
  d = stats.gather(e, now);
  EXPECT_DOUBLE_EQ(d.work_last_ms, 2.0);
  EXPECT_DOUBLE_EQ(d.work_median_ms, 2.0);
  EXPECT_DOUBLE_EQ(d.work_p99_ms, 3.0);
  lines = overlay::overlay_lines(d);
  EXPECT_EQ(lines[1], "work  2.00 ms  median 2.00  p99 3.00");
}

// Both modules are optional: gather() has to cope with their absence, and the text ends with a
// dash in place of the room's state.
TEST(OverlayData, WithoutRoomOrSoundModules) {
  Engine e;
  overlay::OverlayStats stats;
  const overlay::OverlayData d = stats.gather(e, 0);
  EXPECT_FALSE(d.has_room);
  EXPECT_FALSE(d.has_sound);
  const std::vector<std::string> lines = overlay::overlay_lines(d);
  EXPECT_EQ(lines.back(), "room service -");
}

}  // namespace
}  // namespace rf::test
