#pragma once
// The ad prompt controller: one object for the whole run that every other part of the game asks
// for ads. It forwards requests to the host activity through the ad bridge, bends interstitials
// and native ads to the store build, shows its reward and loop dialogs, stops the game clock while
// a reward offer is open, runs the caller's reward action when the host grants the reward, and
// shows a loading panel for a second on request.
//
// It survives scene loads; a second controller destroys itself when created. Its interface lives
// below its object: "CustomCanvas" (tagged "CustomCanvas"), "CustomCanvas/Panel/RewardDialog"
// ("Button_No", "Button_Yes", "Text_Dialog") and "CustomCanvas/Panel/LoopDialog" ("Button_No",
// "Button_Yes"). The host reaches it by messages to its object's name (`ReceiveRewardFromAndroid`,
// `SetAdTagToTrue`).
#include <cstdint>
#include <string>
#include <string_view>

#include "data/AdPrompts.h"
#include "platform/ads/ad_bridge.h"
#include "platform/ads/host_messages.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

// How the controller behaves in this run; the set-up puts one in the engine's singletons.
struct AdSettings {
  // Keep the debug log on (--verbose, tests); otherwise the controller switches it off at its start.
  bool keep_log = false;
  // Real seconds the clock waits for the host's answer to a rewarded video before the offer counts
  // as failed and the game runs again; 0 waits for ever.
  float reward_wait_limit = 60;
};

class AdEmpty : public Behaviour, public AdPrompts, public ads::HostMessageReceiver {
 public:
  static constexpr const char* kTemplate = "AdEmpty";
  static constexpr const char* kFirstScene = "room_start";  // the first scene of the build
  static constexpr const char* kGranted = "Reward";

  // The surviving controller, or null.
  static AdEmpty* Instance(const Engine& engine);
  // The store build read from the host; VIVO until a controller has read it.
  static platformName CurrentPlatform(const Engine& engine);

  bool AdTag = false;  // set in content; the host turns it true; while false, rewards need no ad
  float delayShowTime = 300;
  float loopShowTime = 30;
  ObjectRef loopDialog;
  ObjectRef rewardDialog;
  ObjectRef canvas;
  RewardAction onReward;  // waits for a granted reward; may be empty
  ObjectRef Loading1, Loading2;

  // --- ad requests; each `_Static` twin asks the bridge directly, without the store rules ---
  void ADShowKaiPing();
  static void ADShowKaiPing_Static(Engine& engine);
  void ADShowBanner();
  static void ADShowBanner_Static(Engine& engine);
  void ADShowReward(const std::string& award);
  void ADShowNative(bool apply) override;
  static void ADShowNative_Static(Engine& engine);
  void ADShowNative_IntervalTime();
  static void ADShowNative_IntervalTime_Static(Engine& engine);
  void ADShowNative_IntervalNumber();
  static void ADShowNative_IntervalNumber_Static(Engine& engine);
  void ADShowChaPing() override;
  static void ADShowChaPing_Static(Engine& engine);
  void ADShowQuit();
  static void ADShowQuit_Static(Engine& engine);
  void ADShowMoreExciting();
  static void ADShowMoreExciting_Static(Engine& engine);
  void ADShowMobileType();
  static void ADShowMobileType_Static(Engine& engine);
  void YinSiZhengCe();
  static void YinSiZhengCe_Static(Engine& engine);

  // --- direct host calls (button actions) ---
  void Btn_DisableShowBanner();
  void Btn_EnableShowBanner();
  void Btn_CloseNativeAd();
  void SignoutOnlyAccount();

  // --- from the host ---
  void ReceiveRewardFromAndroid(const std::string& rewardIndex);
  void SetAdTagToTrue();
  bool on_host_message(std::string_view method, std::string_view argument) override;

  // --- offers and dialogs ---
  void ShowRewardPanel(const std::string& dialog, RewardAction action) override;
  void ShowRewardPanel(const std::string& dialog);
  void ShowLoopDialog();
  void Btn_Yes();
  void Btn_No();
  void Btn_YesLoop();
  void Btn_NoLoop();
  platformName CurrentPlatform() const override { return CurrentPlatform(engine()); }
  void Input(ObjectRef LoadingPanle) override;
  ObjectRef lobby_loading_panel() const override { return Loading2; }

  // The dialogs and the interface root, looked up below the controller and cached (null: absent).
  SceneObject* LoopDialog();
  SceneObject* RewardDialog();
  TextLabel* DialogText();
  SceneObject* m_Canvas();

  // Whether a rewarded video was asked of the host and its answer is still awaited.
  bool awaiting_answer() const { return awaited_request_ != 0; }

  void on_create() override;
  void on_start() override;
  void on_destroy() override;

 private:
  struct Statics {
    platformName platform = platformName::VIVO;
  };
  static Statics& statics(Engine& engine);
  static void ask(Engine& engine, const char* method);
  AdSettings settings() const;
  void read_store_build();
  void expose_actions();
  void expect_answer();
  Routine WaitForAnswer(uint64_t request);
  Routine DelayShow(ObjectRef LoadingPanle);
  void set_time_scale(float scale);

  bool duplicate_ = false;        // a second controller, going away
  uint64_t requests_ = 0;         // rewarded videos asked of the host
  uint64_t awaited_request_ = 0;  // the one whose answer is awaited; 0: none
};

}  // namespace rf
