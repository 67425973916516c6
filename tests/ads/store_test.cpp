// What reaches the host: every request's method, the static twins that skip the store rules,
// the OPPO and MI bending of interstitials and native ads, and the store build read at creation.
#include <functional>

#include "ads_fixture.h"

namespace rf::test {
namespace {

using Op = std::function<void(Engine&, AdEmpty&)>;
using Calls = std::vector<std::string>;

class Store : public AdsTest {};

// Every operation receives both the engine and the controller, so methods and their static twins
// fit into one table. The instance forms of ADShowChaPing and ADShowNative are left to the store
// test below, because their result depends on the store build. The host's name can differ from the
// method's: ADShowMoreExciting calls MoreExciting.
TEST_F(Store, EveryRequestAndItsStaticTwinCallTheNamedHostMethod) {
  struct Case {
    const char* name;
    Op op;
    const char* method;
  };
  const Case cases[] = {
      {"ADShowKaiPing", [](Engine&, AdEmpty& a) { a.ADShowKaiPing(); }, "ADShowKaiPing"},
      {"ADShowKaiPing_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowKaiPing_Static(e); }, "ADShowKaiPing"},
      {"ADShowBanner", [](Engine&, AdEmpty& a) { a.ADShowBanner(); }, "ADShowBanner"},
      {"ADShowBanner_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowBanner_Static(e); }, "ADShowBanner"},
      {"ADShowNative_IntervalTime", [](Engine&, AdEmpty& a) { a.ADShowNative_IntervalTime(); }, "ADShowNative_IntervalTime"},
      {"ADShowNative_IntervalTime_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowNative_IntervalTime_Static(e); },
       "ADShowNative_IntervalTime"},
      {"ADShowNative_IntervalNumber", [](Engine&, AdEmpty& a) { a.ADShowNative_IntervalNumber(); },
       "ADShowNative_IntervalNumber"},
      {"ADShowNative_IntervalNumber_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowNative_IntervalNumber_Static(e); },
       "ADShowNative_IntervalNumber"},
      {"ADShowQuit", [](Engine&, AdEmpty& a) { a.ADShowQuit(); }, "ADShowQuit"},
      {"ADShowQuit_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowQuit_Static(e); }, "ADShowQuit"},
      {"ADShowMoreExciting", [](Engine&, AdEmpty& a) { a.ADShowMoreExciting(); }, "MoreExciting"},
      {"ADShowMoreExciting_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowMoreExciting_Static(e); }, "MoreExciting"},
      {"ADShowMobileType", [](Engine&, AdEmpty& a) { a.ADShowMobileType(); }, "ADShowMobileType"},
      {"ADShowMobileType_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowMobileType_Static(e); }, "ADShowMobileType"},
      {"YinSiZhengCe", [](Engine&, AdEmpty& a) { a.YinSiZhengCe(); }, "YinSiZhengCe"},
      {"YinSiZhengCe_Static", [](Engine& e, AdEmpty&) { AdEmpty::YinSiZhengCe_Static(e); }, "YinSiZhengCe"},
      {"ADShowNative_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowNative_Static(e); }, "ADShowNative"},
      {"ADShowChaPing_Static", [](Engine& e, AdEmpty&) { AdEmpty::ADShowChaPing_Static(e); }, "ADShowChaPing"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host's record runs on through all cases, so each one is measured from its length just
    // before the call.
    const size_t before = host().recorded().size();
    c.op(e(), *ads());
    // Exactly one call may be added, and back() below needs at least one entry to read.
    ASSERT_EQ(host().recorded().size(), before + 1);
    // The missing second value means that the method is called without an argument, unlike the
    // reward request, which carries one.
    EXPECT_EQ(host().recorded().back(), (ads::HostCall{c.method, std::nullopt}));
  }
}

// Runs the actions by name, as content buttons do. Log text and host method are separate strings
// that must not be merged: CloseNativeAd is logged but DestroyNativeAd is called, and
// SignoutOnlyAccount differs from its host method in one capital letter.
TEST_F(Store, DirectHostCallsWriteTheirLogTextAndCallTheirMethod) {
  struct Case {
    const char* action;  // also the name content buttons use
    const char* log;
    const char* method;
  };
  const Case cases[] = {
      {"Btn_DisableShowBanner", "DisableShowBanner", "DisableShowBanner"},
      {"Btn_EnableShowBanner", "EnableShowBanner", "EnableShowBanner"},
      {"Btn_CloseNativeAd", "CloseNativeAd", "DestroyNativeAd"},
      {"SignoutOnlyAccount", "SignoutOnlyAccount", "SignOutOnlyAccount"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Cleared so that the whole log can be compared, which also catches any extra line.
    e().log().clear();
    ASSERT_TRUE(ads()->run_action(c.action));
    EXPECT_EQ(e().log().recent(), std::deque<std::string>{c.log});
    EXPECT_EQ(requests().back(), c.method);
  }
}

// An interstitial turns into a native ad on OPPO alone. ADShowNative(false) reaches the host on MI
// alone, while ADShowNative(true) does so on every store. The conversion on OPPO therefore has to
// get past the MI rule, or the interstitial would be dropped there. The static twins apply neither
// rule and log nothing.
TEST_F(Store, InterstitialsAndNativeAdsBendToTheStoreBuild) {
  struct Case {
    const char* store;
    const char* name;
    Op op;
    Calls calls;
    const char* log;  // "" for none
  };
  const auto cha_ping = [](Engine&, AdEmpty& a) { a.ADShowChaPing(); };
  const auto cha_ping_static = [](Engine& e, AdEmpty&) { AdEmpty::ADShowChaPing_Static(e); };
  const auto native_false = [](Engine&, AdEmpty& a) { a.ADShowNative(false); };
  const auto native_true = [](Engine&, AdEmpty& a) { a.ADShowNative(true); };
  const auto native_static = [](Engine& e, AdEmpty&) { AdEmpty::ADShowNative_Static(e); };
  // Says that on the OPPO platform interstitials are automatically turned into native ads.
  const char* kOppo = "OPPO平台插屏自动转化为原生";
  // Says that this is not the Xiaomi platform and native ads are disabled.
  const char* kNotMi = "非小米平台，原生已禁用";
  const Case cases[] = {
      {"VIVO", "interstitial", cha_ping, {"ADShowChaPing"}, ""},
      {"MI", "interstitial", cha_ping, {"ADShowChaPing"}, ""},
      {"OPPO", "interstitial", cha_ping, {"ADShowNative"}, kOppo},
      {"OPPO", "interstitial, static", cha_ping_static, {"ADShowChaPing"}, ""},
      {"VIVO", "native(false)", native_false, {}, kNotMi},
      {"OPPO", "native(false)", native_false, {}, kNotMi},
      {"MI", "native(false)", native_false, {"ADShowNative"}, ""},
      {"VIVO", "native(true)", native_true, {"ADShowNative"}, ""},
      {"OPPO", "native(true)", native_true, {"ADShowNative"}, ""},
      {"MI", "native(true)", native_true, {"ADShowNative"}, ""},
      {"VIVO", "native, static", native_static, {"ADShowNative"}, ""},
      {"OPPO", "native, static", native_static, {"ADShowNative"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.store) + ", " + c.name);
    // The store is read when the controller is created, so each case needs a fresh start and
    // cannot switch stores in a running game.
    start({.store = c.store});
    e().log().clear();
    c.op(e(), *ads());
    // The whole list is compared, so the start itself must not have sent any request either.
    EXPECT_EQ(requests(), c.calls);
    if (*c.log)
      EXPECT_EQ(e().log().recent(), std::deque<std::string>{c.log});
    else
      EXPECT_TRUE(e().log().recent().empty());
  }
}

// Game code reaches the controller through this interface, and the store rules must hold there
// too. On OPPO both calls end as ADShowNative: the first is converted, the second passes because
// of its true.
TEST_F(Store, TheInterstitialOfAMatchOutcomeGoesThroughTheInterface) {
  start({.store = "OPPO"});
  ad_prompts(e()).ADShowChaPing();
  ad_prompts(e()).ADShowNative(true);
  EXPECT_EQ(ad_prompts(e()).CurrentPlatform(), platformName::OPPO);
  EXPECT_EQ(requests(), (Calls{"ADShowNative", "ADShowNative"}));
}

// A host whose store field is missing, unknown or whose calls throw.
class OddHost : public ads::AdBridge {
 public:
  // An empty optional plays a host that has no store field.
  explicit OddHost(std::optional<std::string> store) : store_(std::move(store)) {}
  void call(const ads::HostCall&) noexcept override { ++calls; }
  // Gives the same answer whatever field is asked for, so these tests do not depend on the field's
  // name.
  std::optional<std::string> static_text(std::string_view) noexcept override { return store_; }
  // Leaves the list untouched, so this host never sends a message.
  void take_messages(double, std::vector<ads::HostMessage>&) override {}
  int calls = 0;

 private:
  std::optional<std::string> store_;
};

// The match is exact: "oppo" in small letters and " MI" with a leading blank count as unknown, and
// an unknown or missing field keeps the default VIVO.
TEST_F(Store, TheStoreBuildIsReadOnceAtCreationAndOddFieldsLeaveItUnchanged) {
  const std::pair<std::optional<std::string>, platformName> cases[] = {
      {"MI", platformName::MI},         {"OPPO", platformName::OPPO}, {"VIVO", platformName::VIVO},
      {std::nullopt, platformName::VIVO}, {"oppo", platformName::VIVO}, {"HUAWEI", platformName::VIVO},
      {"", platformName::VIVO},         {" MI", platformName::VIVO},
  };
  for (const auto& [field, expect] : cases) {
    SCOPED_TRACE(field ? "\"" + *field + "\"" : std::string("no field"));
    // Built by hand instead of with start(), because the odd host must be in place before
    // room_start creates the controller. A new engine per case brings the store back to VIVO,
    // which is checked first.
    engine = std::make_unique<Engine>(EngineConfig{.content_root = RINGFIRE_SOURCE_CONTENT});
    std::string error;
    ASSERT_TRUE(app::set_up_game(e(), {.offline = true}, error)) << error;
    auto odd = std::make_shared<OddHost>(field);
    // Comes after set_up_game so that this host is the bridge in force when the scene loads.
    e().singletons().set<ads::AdBridge>(std::shared_ptr<ads::AdBridge>(odd));
    EXPECT_EQ(AdEmpty::CurrentPlatform(e()), platformName::VIVO) << "VIVO before any controller";
    ASSERT_TRUE(e().load_scene_now("room_start"));
    EXPECT_EQ(AdEmpty::CurrentPlatform(e()), expect);
    // The static and the instance query must agree once a controller exists.
    EXPECT_EQ(ads()->CurrentPlatform(), expect);
  }
}

// With the bridge gone, requests are dropped without an error. The fixture can still read its own
// host, whose record must stay empty.
TEST_F(Store, WithoutABridgeRequestsGoNowhereAndNothingBreaks) {
  start();
  e().singletons().clear<ads::AdBridge>();
  ads()->ADShowChaPing();
  ads()->ADShowNative(true);
  // Turned on by hand, because with ads off the offer would grant its reward at once and runs
  // would be 1 without any host.
  ads()->AdTag = true;
  int runs = 0;
  ads()->ShowRewardPanel("", [&runs] { ++runs; });
  frames(2);
  // No host means no answer, and a request that could not be sent must not count as a grant.
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(host().recorded().empty());
}

}  // namespace
}  // namespace rf::test
