// The small ad behaviours: native-ad buttons listed in the path file, the bottom banner and the
// interstitial on the ad network, the hosting page's switch, the rate button's store page, and
// what the report shows of them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ads/Scr_Rate.h"
#include "ads/UIListener.h"
#include "ads/ads_report.h"
#include "ads_fixture.h"
#include "platform/ads/ad_network.h"
#include "platform/ads/web_page.h"
#include "platform/device/url_opener.h"
#include "tests/prefs/temp_folder.h"

namespace rf::test {
namespace {

// The immediate and the timed banner behaviour must both make exactly this request, so their tests
// compare with one text.
constexpr const char* kBanner = "ShowBannerRelative(320x50,8,0,defaultBanner)";

class SmallAds : public AdsTest {
 protected:
  // Takes only the JSON array of objects and wraps it into a scene before loading it. A failed
  // load ends this helper, not the calling test, because a fatal gtest assertion returns from the
  // current function.
  void load(const std::string& name, const std::string& objects) {
    e().content().put_scene(name, nlohmann::json::parse(R"({"objects": )" + objects + "}"));
    ASSERT_TRUE(e().load_scene_now(name));
  }
  // Looked up on every call, because start() brings a new recorder and a kept reference would
  // point at the old one.
  const std::vector<std::string>& network() { return e().singletons().get<ads::DesktopAdNetwork>()->recorded(); }
  const std::vector<std::string>& page() { return e().singletons().get<ads::DesktopWebPage>()->recorded(); }
  // Counts whole names only, so ADShowNative_IntervalTime does not count. The total grows over a
  // test, so callers with several clicks compare it before and after.
  size_t native_requests() {
    size_t n = 0;
    for (const std::string& r : requests()) n += r == "ADShowNative";
    return n;
  }
};

// ---------------------------------------------------------------- UIListener

// A canvas of buttons, one of them below an inactive panel.
constexpr const char* kCanvas = R"([{"name": "Canvas", "components": [{"type": "UIListener"}], "children": [
  {"name": "Panel", "children": [{"name": "BtnA", "components": [{"type": "Button"}]},
                                 {"name": "BtnB", "components": [{"type": "Button"}]}]},
  {"name": "Hidden", "active": false, "children": [{"name": "BtnH", "components": [{"type": "Button"}]}]},
  {"name": "BtnC", "components": [{"type": "Button"}]}]}])";

// Points UIListener at a temporary folder, so each test decides what the path file holds or
// whether it exists at all.
class NativeButtons : public SmallAds {
 protected:
  // The settings must be in place before a scene loads, because the listener has read its file by
  // the time the load returns.
  void SetUp() override {
    start();
    e().singletons().set<UIListenerSettings>(std::make_shared<UIListenerSettings>(UIListenerSettings{.folder = folder.path().string()}));
  }
  // Binary mode keeps the line ends as given; a text stream on Windows would turn a bare LF into
  // CR LF and spoil that case. The temporary stream closes at the end of the statement, so the
  // whole file is on disk before the next load.
  void write_paths(const std::string& text) {
    const std::filesystem::path file = folder.path() / UIListener::filePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  UIListener* listener() { return e().find("Canvas")->get<UIListener>(); }
  // A count rather than a yes or no, so a path wired twice would show up as 2.
  size_t listeners(const std::string& path) { return e().find(path)->get<Button>()->listeners.size(); }

  TempFolder folder;
};

// Being listed and being wired are separate steps. Lines are split at LF and keep their CR, and
// only an entry with its CR finds a button. "Canvas/BtnC\r\nCanvas/Panel/BtnB" lists two entries
// but wires only BtnC, as the last one has no CR. Duplicates are dropped while listing: three
// lines with BtnA twice give 2.
TEST_F(NativeButtons, OnlyPathsEndedByCarriageReturnAndLineFeedAreWiredEachOnce) {
  struct Case {
    const char* name;
    const char* file;
    size_t listed;
    std::vector<std::string> wired;  // the buttons that request a native ad
  } cases[] = {
      {"CR LF with a duplicate", "Canvas/Panel/BtnA\r\nCanvas/Panel/BtnA\r\nCanvas/BtnC\r\n", 2,
       {"Canvas/Panel/BtnA", "Canvas/BtnC"}},
      {"bare LF", "Canvas/Panel/BtnA\nCanvas/BtnC\n", 2, {}},
      {"last line without its end", "Canvas/BtnC\r\nCanvas/Panel/BtnB", 2, {"Canvas/BtnC"}},
      {"empty lines and a path of another tree", "\r\n\n\nOther/Panel/BtnA\r\nPanel/BtnB\r\n", 3, {}},
      {"empty file", "", 0, {}},
  };
  // All cases run in one engine. Loading the canvas again brings fresh buttons without listeners,
  // while the host's record keeps growing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_paths(c.file);
    load("canvas", kCanvas);
    // The list is checked before the first frame and the wiring after it, which is the order in
    // which the listener works.
    EXPECT_EQ(listener()->ADButtonPathList.size(), c.listed);
    e().frame();
    for (const char* b : {"Canvas/Panel/BtnA", "Canvas/Panel/BtnB", "Canvas/BtnC"}) {
      SCOPED_TRACE(b);
      const bool wired = std::find(c.wired.begin(), c.wired.end(), b) != c.wired.end();
      EXPECT_EQ(listeners(b), wired ? 1u : 0u);
      const size_t before = native_requests();
      ASSERT_TRUE(click(b));
      EXPECT_EQ(native_requests() - before, wired ? 1u : 0u);
    }
  }
}

// The button is wired although its panel is hidden. No frame runs between showing the panel and
// the click, so wiring that waited for a later update would miss it.
TEST_F(NativeButtons, AListedButtonUnderAnInactivePanelAsksOnceItIsShownAndClicked) {
  write_paths("Canvas/Hidden/BtnH\r\n");
  load("canvas", kCanvas);
  e().frame();
  EXPECT_FALSE(click("Canvas/Hidden/BtnH"));
  e().find("Canvas/Hidden")->set_active(true);
  ASSERT_TRUE(click("Canvas/Hidden/BtnH"));
  EXPECT_EQ(native_requests(), 1u);
}

// No file is a normal state and logs nothing. A file over the limit is refused whole: ten lines of
// 13 bytes make 130, and although the first 64 bytes hold four complete lines, none of them is
// used.
TEST_F(NativeButtons, AMissingFileWiresNothingQuietlyAndAnOversizedOneSaysSo) {
  load("canvas", kCanvas);
  e().frame();
  EXPECT_TRUE(listener()->ADButtonPathList.empty());
  EXPECT_FALSE(e().log().contains("native-ad buttons"));

  // This replaces the whole settings object, so the folder has to be given again beside the new
  // limit.
  e().singletons().set<UIListenerSettings>(
      std::make_shared<UIListenerSettings>(UIListenerSettings{.folder = folder.path().string(), .max_file_bytes = 64}));
  std::string big;
  for (int i = 0; i < 10; ++i) big += "Canvas/BtnC\r\n";
  write_paths(big);
  load("canvas", kCanvas);
  e().frame();
  EXPECT_TRUE(listener()->ADButtonPathList.empty());
  EXPECT_TRUE(e().log().contains("native-ad buttons"));
  EXPECT_EQ(listeners("Canvas/BtnC"), 0u);
}

// The first two paths stay in file order and the third is dropped. The expected entries still end
// in CR, which the wiring depends on.
TEST_F(NativeButtons, PathsPastTheLimitAreDroppedWithAWarning) {
  e().singletons().set<UIListenerSettings>(
      std::make_shared<UIListenerSettings>(UIListenerSettings{.folder = folder.path().string(), .max_paths = 2}));
  write_paths("Canvas/Panel/BtnA\r\nCanvas/Panel/BtnB\r\nCanvas/BtnC\r\n");
  load("canvas", kCanvas);
  EXPECT_EQ(listener()->ADButtonPathList, (std::vector<std::string>{"Canvas/Panel/BtnA\r", "Canvas/Panel/BtnB\r"}));
  EXPECT_TRUE(e().log().contains("more than 2 paths"));
}

// ---------------------------------------------------------------- banners and interstitials

TEST_F(SmallAds, TheBannerIsShownAtOnceOrRemovedWhenTheirBehavioursStart) {
  // Both behaviours act within the first frame, in the order of the scene's objects, and the
  // removal names the same placement that the banner was shown under.
  start();
  load("banners", R"([{"name": "Show", "components": [{"type": "admob_bannerOver"}]},
                      {"name": "Remove", "components": [{"type": "admob_remove"}]}])");
  e().frame();
  EXPECT_EQ(network(), (std::vector<std::string>{kBanner, "RemoveBanner(defaultBanner)"}));
}

TEST_F(SmallAds, TheTimedRequestsWaitGameTimeAndStandStillWhileTheClockIsStopped) {
  struct Case {
    const char* behaviour;
    double wait;
    const char* request;
  } cases[] = {{"ads_banner", 3, kBanner}, {"admob_loadpopup", 2, "LoadInterstitial"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    start();
    load("timed", std::string(R"([{"name": "Ads", "components": [{"type": ")") + c.behaviour + R"("}]}])");
    seconds(c.wait - 0.5);
    e().clock().set_time_scale(0);
    seconds(30);
    EXPECT_TRUE(network().empty());
    e().clock().set_time_scale(1);
    seconds(0.4);
    EXPECT_TRUE(network().empty());
    seconds(0.2);
    EXPECT_EQ(network(), (std::vector<std::string>{c.request}));
    seconds(10);
    EXPECT_EQ(network().size(), 1u);
  }
}

// Three page and reward behaviours start on one object, yet html_adsOff alone may reach the page.
// In the report a missing recorder is null, which differs from an empty list.
TEST_F(SmallAds, VideoAdsOffCallsTheHostingPageAndTheReportListsNetworkAndPage) {
  start();
  load("web", R"([{"name": "Off", "components": [{"type": "html_adsOff"}, {"type": "html_adsOn"}, {"type": "Scr_Reward"}]},
                  {"name": "Banner", "components": [{"type": "admob_bannerOver"}]}])");
  e().frame();
  EXPECT_EQ(page(), (std::vector<std::string>{"offVideoAds(offVideo)"}));
  nlohmann::json report;
  add_ads_report(e(), report);
  EXPECT_EQ(report["web_page"], nlohmann::json::parse(R"js(["offVideoAds(offVideo)"])js"));
  EXPECT_EQ(report["ad_network"], nlohmann::json::parse(std::string("[\"") + kBanner + "\"]"));
  e().singletons().clear<ads::DesktopAdNetwork>();
  e().singletons().clear<ads::DesktopWebPage>();
  // The same report object is filled again, so the earlier lists must be overwritten with null and
  // not left standing.
  add_ads_report(e(), report);
  EXPECT_TRUE(report["ad_network"].is_null());
  EXPECT_TRUE(report["web_page"].is_null());
}

// ---------------------------------------------------------------- Scr_Rate

class RateButton : public SmallAds {
 protected:
  // Each start gets a new opener, so its record holds the clicks of the current platform only. The
  // button calls btnRate through its on_click entry, as a button in real content does.
  void start_on(PlatformKind platform) {
    opener = std::make_shared<device::RecordingUrlOpener>();
    start({.url_opener = opener}, platform);
    load("rate", R"([{"name": "BtnRate", "components": [{"type": "Scr_Rate"}, {"type": "Button", "on_click": ["@/BtnRate:btnRate"]}]}])");
    e().frame();
  }
  std::shared_ptr<device::RecordingUrlOpener> opener;
};

// The expected addresses come from a default StorePages, so changing a default address needs no
// change here. Platforms without a store of their own borrow one: web takes the iOS page and
// desktop the Android page.
TEST_F(RateButton, ThePageFollowsThePlatformAndAWebBuildGoesToTheIosStore) {
  const StorePages pages;
  struct Case {
    PlatformKind platform;
    std::string page;
  } cases[] = {{PlatformKind::android, pages.android},
               {PlatformKind::ios, pages.ios},
               {PlatformKind::web, pages.ios},
               {PlatformKind::desktop, pages.android}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    start_on(c.platform);
    ASSERT_TRUE(click("BtnRate"));
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{c.page}));
  }
}

// The page is replaced after the scene has started, so the address must be looked up at the click.
// The click itself still succeeds; only the opening is refused.
TEST_F(RateButton, AStorePageThatIsNotAWebAddressIsRefusedWithAWarning) {
  start_on(PlatformKind::android);
  e().singletons().set<StorePages>(std::make_shared<StorePages>(StorePages{.android = "javascript:alert(1)"}));
  ASSERT_TRUE(click("BtnRate"));
  EXPECT_TRUE(opener->opened().empty());
  EXPECT_TRUE(e().log().contains("rate: not opening the store page: only http and https addresses are opened"));
  // The page is still the refused one, but without an opener the click must report that nothing
  // can open addresses.
  e().singletons().clear<device::UrlOpener>();
  ASSERT_TRUE(click("BtnRate"));
  EXPECT_TRUE(e().log().contains("rate: nothing opens web addresses here"));
}

}  // namespace
}  // namespace rf::test
