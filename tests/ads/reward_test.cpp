// Reward offers: with ads off and on, with and without a question, each answer of the host, the
// exact success text, the clock while an offer is open, and the wait for a host that never answers.
#include "ads_fixture.h"
#include "data/AdPrompts.h"

namespace rf::test {
namespace {

const std::string kHealth = "是否观看广告增加生命值";
const std::string kRewardAsked = "ADShowReward(Reward)";

enum class Press { none, yes, no };

struct FlowCase {
  const char* name;
  const char* host;  // "": the host never turns ads on
  std::string dialog;
  Press press;
  bool dialog_shown;                // by the offer
  int runs_at_once;                 // right after the offer and the press
  float scale_open;                 // after the offer and the press (0.5 before: unchanged)
  std::vector<std::string> asked;   // of the host
  int runs;                         // once the host has had time to answer
  float scale_after;
};

class RewardFlow : public AdsTest {};

TEST_F(RewardFlow, EveryAdTagQuestionPressAndAnswer) {
  const FlowCase cases[] = {
      {"ads off, a question", "", kHealth, Press::none, false, 1, 1, {}, 1, 1},
      {"ads off, no question", "", "", Press::none, false, 1, 1, {}, 1, 1},
      {"ads on, no question, granted", "grant", "", Press::none, false, 0, 0.5f, {kRewardAsked}, 1, 1},
      {"ads on, no question, failed", "fail", "", Press::none, false, 0, 0.5f, {kRewardAsked}, 0, 1},
      {"ads on, no question, no answer", "silent", "", Press::none, false, 0, 0.5f, {kRewardAsked}, 0, 0.5f},
      {"ads on, yes, granted", "grant", kHealth, Press::yes, true, 0, 0, {kRewardAsked}, 1, 1},
      {"ads on, yes, failed", "fail", kHealth, Press::yes, true, 0, 0, {kRewardAsked}, 0, 1},
      {"ads on, yes, no answer", "silent", kHealth, Press::yes, true, 0, 0, {kRewardAsked}, 0, 0},
      {"ads on, no", "grant", kHealth, Press::no, true, 0, 1, {}, 0, 1},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.host)
      start_with_host(c.host);
    else
      start();
    ASSERT_EQ(ads()->AdTag, *c.host != 0) << "the host turns ads on before the first frame";
    e().clock().set_time_scale(0.5f);
    int runs = 0;
    ad_prompts(e()).ShowRewardPanel(c.dialog, [&runs] { ++runs; });
    EXPECT_EQ(shown(kRewardDialog), c.dialog_shown);
    if (c.dialog_shown) {
      EXPECT_EQ(ads()->DialogText()->text, c.dialog);
      EXPECT_EQ(scale(), 0) << "the game stands still while the question is open";
    }
    if (c.press != Press::none) {
      ASSERT_TRUE(click(std::string(kRewardDialog) + (c.press == Press::yes ? "/Button_Yes" : "/Button_No")));
    }
    EXPECT_FALSE(shown(kRewardDialog) && c.press != Press::none) << "a press closes the dialog";
    EXPECT_EQ(runs, c.runs_at_once);
    EXPECT_EQ(scale(), c.scale_open);
    EXPECT_EQ(requests(), c.asked);
    EXPECT_EQ(e().log().contains("ADShowReward:Reward"), *c.host == 0);
    frames(3);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(scale(), c.scale_after);
    // A late grant pays an offer still waiting for its answer; one granted, failed or declined
    // is owed nothing, so a stray grant pays nothing.
    const int still_owed = std::string(c.host) == "silent" ? 1 : 0;
    host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
    frames(1);
    EXPECT_EQ(runs, c.runs + still_owed);
    EXPECT_EQ(scale(), 1) << "every answer starts the clock again";
  }
}

TEST_F(RewardFlow, OnlyTheExactTextRewardGrants) {
  start_with_host("silent");
  const std::pair<const char*, int> answers[] = {
      {"Reward", 1},  {"reward", 0},      {"REWARD", 0},     {" Reward", 0}, {"Reward ", 0},  {"Reward\n", 0},
      {"fail", 0},    {"Reward_fail", 0}, {"failReward", 0}, {"", 0},        {"Rewarded", 0}, {"奖励", 0},
  };
  for (auto [text, grants] : answers) {
    SCOPED_TRACE(std::string("answer \"") + text + "\"");
    e().clock().set_time_scale(0.5f);
    int runs = 0;
    ad_prompts(e()).ShowRewardPanel("", [&runs] { ++runs; });
    frames(1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(scale(), 0.5f) << "the offer without a question leaves the clock alone";
    host().send({"AdEmpty", "ReceiveRewardFromAndroid", text});
    frames(1);
    EXPECT_EQ(runs, grants);
    EXPECT_EQ(scale(), 1);
    EXPECT_FALSE(ads()->awaiting_answer());
  }
}

TEST_F(RewardFlow, AHostThatNeverAnswersLetsTheGameRunAgainAfterTheWaitLimit) {
  start_with_host("silent");
  int runs = 0;
  ad_prompts(e()).ShowRewardPanel(kHealth, [&runs] { ++runs; });
  ASSERT_TRUE(click(std::string(kRewardDialog) + "/Button_Yes"));
  EXPECT_TRUE(ads()->awaiting_answer());
  seconds(59);
  EXPECT_EQ(scale(), 0) << "still waiting for the video";
  seconds(1.1);
  EXPECT_EQ(scale(), 1);
  EXPECT_FALSE(ads()->awaiting_answer());
  EXPECT_TRUE(e().log().contains("ADShowReward: no answer from the host"));
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});  // far too late
  frames(1);
  EXPECT_EQ(runs, 0);
}

TEST_F(RewardFlow, AnAnswerInTimeEndsTheWaitSoALaterOfferGetsItsOwnFullWait) {
  start_with_host("silent");
  int runs = 0;
  ad_prompts(e()).ShowRewardPanel(kHealth, [&runs] { ++runs; });
  ASSERT_TRUE(click(std::string(kRewardDialog) + "/Button_Yes"));
  seconds(1);
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  frames(1);
  EXPECT_EQ(runs, 1);
  seconds(29);
  ad_prompts(e()).ShowRewardPanel(kHealth, [&runs] { ++runs; });
  ASSERT_TRUE(click(std::string(kRewardDialog) + "/Button_Yes"));
  seconds(40);  // past the first request's limit
  EXPECT_EQ(scale(), 0) << "the first request's wait must not end the second offer";
  EXPECT_TRUE(ads()->awaiting_answer());
  seconds(21);
  EXPECT_EQ(scale(), 1);
  EXPECT_EQ(runs, 1);
}

TEST_F(RewardFlow, TheOfferWithoutAnActionShowsItsQuestionAndAsksAtOnce) {
  start_with_host("silent");
  e().clock().set_time_scale(0.5f);
  ads()->ShowRewardPanel("观看广告增加金币");
  EXPECT_TRUE(shown(kRewardDialog));
  EXPECT_EQ(ads()->DialogText()->text, "观看广告增加金币");
  EXPECT_EQ(requests(), std::vector<std::string>{kRewardAsked}) << "asked without waiting for a button";
  EXPECT_EQ(scale(), 0.5f);
  host().send({"AdEmpty", "ReceiveRewardFromAndroid", "Reward"});
  frames(1);
  EXPECT_EQ(scale(), 1);
}

TEST_F(RewardFlow, ANewOfferFromTheRewardActionKeepsItsOwnAction) {
  start();  // ads off: every reward is granted at once, inside the offer
  int second = 0;
  ad_prompts(e()).ShowRewardPanel("", [&] { ad_prompts(e()).ShowRewardPanel("", [&second] { ++second; }); });
  EXPECT_EQ(second, 1);
  EXPECT_EQ(ads()->onReward, nullptr);
}

}  // namespace
}  // namespace rf::test
