// The desktop host: its record, its answers and their timing, its limits; the delivery of host
// messages to scene objects by name; the report's list of requests.
#include "ads/ads_report.h"
#include "ads_fixture.h"

namespace rf::test {
namespace {

using ads::DesktopAdHost;
using ads::DesktopAdHostSettings;
using ads::HostCall;
using ads::HostMessage;
using ads::RewardAnswer;

// Flattens each message to "object.method(argument)", so that a whole queue can be compared at
// once and a failure prints readably.
std::vector<std::string> texts(const std::vector<HostMessage>& messages) {
  std::vector<std::string> out;
  for (const HostMessage& m : messages) out.push_back(m.object + "." + m.method + "(" + m.argument + ")");
  return out;
}

TEST(DesktopHost, RecordsInOrderAndAnswersRewardedVideosAsConfigured) {
  struct Case {
    RewardAnswer answer;
    bool enable;
    std::vector<std::string> messages;
  };
  // Enabling ads puts SetAdTagToTrue ahead of any answer. The silent row is left with that message
  // alone, and the last row shows that a reward is answered even without it.
  const Case cases[] = {
      {RewardAnswer::grant, true, {"AdEmpty.SetAdTagToTrue()", "AdEmpty.ReceiveRewardFromAndroid(Reward)"}},
      {RewardAnswer::fail, true, {"AdEmpty.SetAdTagToTrue()", "AdEmpty.ReceiveRewardFromAndroid(fail)"}},
      {RewardAnswer::silent, true, {"AdEmpty.SetAdTagToTrue()"}},
      {RewardAnswer::grant, false, {"AdEmpty.ReceiveRewardFromAndroid(Reward)"}},
  };
  for (const Case& c : cases) {
    DesktopAdHost host({.answer = c.answer, .enable_ads = c.enable});
    host.call({"ADShowBanner", std::nullopt});
    host.call({"ADShowReward", "Reward"});
    host.call({"ADShowChaPing", std::nullopt});
    // The record is the same for every row, because it holds the calls and not the answers. Only
    // the rewarded video produces a message.
    EXPECT_EQ(host.recorded(), (std::vector<HostCall>{{"ADShowBanner", std::nullopt},
                                                       {"ADShowReward", "Reward"},
                                                       {"ADShowChaPing", std::nullopt}}));
    std::vector<HostMessage> out;
    host.take_messages(0, out);
    EXPECT_EQ(texts(out), c.messages);
    out.clear();
    // A later time would release anything still queued, so an empty result means that the first
    // take removed it all.
    host.take_messages(10, out);
    EXPECT_TRUE(out.empty()) << "each answer once";
  }
}

TEST(DesktopHost, AnAnswerWaitsItsDelayFromTheFirstFrameThatSeesIt) {
  DesktopAdHost host({.answer = RewardAnswer::grant, .answer_delay = 2});
  host.call({"ADShowReward", "Reward"});
  host.send({"AdEmpty", "Ping", ""});  // queued behind the answer: never overtakes it
  std::vector<HostMessage> out;
  // The delay starts with this take and not with the call: 5 + 2 = 7, so nothing may come at 6.9
  // and the answer is due at 7. Ping has no delay of its own but stays behind the answer.
  host.take_messages(5, out);
  host.take_messages(6.9, out);
  EXPECT_TRUE(out.empty());
  host.take_messages(7, out);
  EXPECT_EQ(texts(out), (std::vector<std::string>{"AdEmpty.ReceiveRewardFromAndroid(Reward)", "AdEmpty.Ping()"}));
}

TEST(DesktopHost, TheRecordAndTheQueueAreBounded) {
  DesktopAdHost host({.answer = RewardAnswer::grant, .max_recorded = 3, .max_pending = 2});
  // The two limits count separately. Of five calls, three are recorded and 5 - 3 = 2 are not; of
  // their five answers, two are queued and 5 - 2 = 3 are dropped. A call missing from the record
  // is still answered.
  for (int i = 0; i < 5; ++i) host.call({"ADShowReward", "Reward"});
  EXPECT_EQ(host.recorded().size(), 3u);
  EXPECT_EQ(host.calls_not_recorded(), 2u);
  std::vector<HostMessage> out;
  host.take_messages(0, out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(host.messages_dropped(), 3u);
}

TEST(DesktopHost, TheStoreFieldAndTheCommandLineWords) {
  EXPECT_EQ(DesktopAdHost({.store = "OPPO"}).static_text("platformName"), "OPPO");
  // An empty store reads as a missing field, just like an unknown field name, and not as an empty
  // text.
  EXPECT_EQ(DesktopAdHost({.store = ""}).static_text("platformName"), std::nullopt);
  EXPECT_EQ(DesktopAdHost().static_text("somethingElse"), std::nullopt);
  EXPECT_EQ(ads::parse_reward_answer("grant"), RewardAnswer::grant);
  EXPECT_EQ(ads::parse_reward_answer("fail"), RewardAnswer::fail);
  EXPECT_EQ(ads::parse_reward_answer("silent"), RewardAnswer::silent);
  // Matching is exact, so a capital letter or a trailing space is enough to refuse a word.
  for (const char* bad : {"", "Grant", "grant ", "yes"}) EXPECT_EQ(ads::parse_reward_answer(bad), std::nullopt) << bad;
  for (const char* good : {"VIVO", "MI", "OPPO"}) EXPECT_TRUE(ads::is_store_build(good)) << good;
  for (const char* bad : {"", "vivo", "Mi", "HUAWEI"}) EXPECT_FALSE(ads::is_store_build(bad)) << bad;
}

class Delivery : public AdsTest {};

TEST_F(Delivery, MessagesNobodyTakesAreDroppedWithAWarning) {
  start_with_host("silent");
  host().send({"NoSuchObject", "ReceiveRewardFromAndroid", "Reward"});
  host().send({"AdEmpty", "ExplodeNow", "1"});
  e().frame();
  EXPECT_TRUE(e().log().contains("warning: ad host: nobody on \"NoSuchObject\" takes ReceiveRewardFromAndroid"));
  EXPECT_TRUE(e().log().contains("warning: ad host: nobody on \"AdEmpty\" takes ExplodeNow"));
  // An inactive controller hears nothing, as an object the host cannot find.
  ads()->object().set_active(false);
  // A reward that was heard would set the scale back to 1, so its staying at 0 shows that the
  // message was not taken.
  e().clock().set_time_scale(0);
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  e().frame();
  EXPECT_EQ(scale(), 0);
  ads()->object().set_active(true);
}

TEST_F(Delivery, AMessageWhoseReceiverLoadsASceneIsSafe) {
  start_with_host("silent");
  int runs = 0;
  // The empty question sends the request at once and leaves this action waiting for the answer.
  ads()->ShowRewardPanel("", [&] {
    ++runs;
    e().load_scene("room_loading");
  });
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  // Two answers are queued for one request, the second behind a receiver that asks for a scene
  // load. The first uses up the waiting action, so the second must find nothing to run and the
  // count stays at 1.
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  frames(2);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(e().scene_name(), "room_loading");
}

TEST_F(Delivery, TheReportListsTheHostRequestsInOrder) {
  start_with_host("grant", "OPPO");
  // On the OPPO build this call reaches the host as ADShowNative, while the static form below
  // still sends ADShowChaPing. That is why the expected list starts with a name that the test
  // never calls.
  ads()->ADShowChaPing();
  ads()->ShowRewardPanel("", [] {});
  AdEmpty::ADShowChaPing_Static(e());
  nlohmann::json report;
  // No frame has run since the requests, so the granted reward is still undelivered; the report
  // lists what was asked, not what was answered.
  add_ads_report(e(), report);
  EXPECT_EQ(report["ads"], nlohmann::json::parse(R"js(["ADShowNative", "ADShowReward(Reward)", "ADShowChaPing"])js"));
  e().singletons().clear<ads::DesktopAdHost>();
  // The same report is filled again without a host, so the earlier list must not remain in it.
  add_ads_report(e(), report);
  EXPECT_TRUE(report["ads"].is_null());
}

}  // namespace
}  // namespace rf::test
