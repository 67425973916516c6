/*
 * Relays ad requests from the game to the host's ad bridge and runs the reward offers. An offer
 * leaves its action in onReward; a host message, a timeout and the case without ads all end in
 * ReceiveRewardFromAndroid, which empties onReward and sets the clock back to 1, while Btn_No ends
 * an offer without it. awaited_request_ ties a timeout to the one request it was started for. The
 * store build read in on_create later steers interstitial and native requests. Dialogs are looked
 * up when first needed and kept as handles.
 */
#include "ads/AdEmpty.h"

#include <memory>

#include "platform/engine/engine.h"

namespace rf {
namespace {

constexpr const char* kLoopDialogPath = "CustomCanvas/Panel/LoopDialog";
constexpr const char* kRewardDialogPath = "CustomCanvas/Panel/RewardDialog";
// Used twice in m_Canvas: as the child's name below the controller and as the tag of the fallback
// search.
constexpr const char* kCanvasName = "CustomCanvas";

// Without a bridge the request is dropped without a log line. An absent argument stays nullopt,
// which differs from passing an empty string.
void call_host(Engine& engine, const char* method, std::optional<std::string> argument = std::nullopt) {
  if (ads::AdBridge* bridge = engine.singletons().get<ads::AdBridge>()) bridge->call({method, std::move(argument)});
}

// Accepts null so that the result of a dialog lookup can be passed straight in.
void show(SceneObject* o, bool on) {
  if (o) o->set_active(on);
}

// An object already marked for destruction counts as gone, so the cached lookups search again
// instead of handing out a dying dialog.
SceneObject* live(const ObjectRef& r) {
  SceneObject* o = r.get();
  return o && !o->marked_for_destroy() ? o : nullptr;
}

// Attaches a dialog button's click to one of the controller's actions, through a handle: the
// dialog may be found outside the controller's own tree.
void attach(AdEmpty& controller, SceneObject& dialog, const char* button, void (AdEmpty::*action)()) {
  Transform* t = dialog.transform().find(button);
  Button* b = t ? t->object().get<Button>() : nullptr;
  // A dialog that lacks this child, or whose child has no Button, just goes without this click;
  // its other button is still attached.
  if (!b) return;
  b->add_listener([self = ref_to(&controller), action] {
    if (AdEmpty* c = self.get()) (c->*action)();
  });
}

}  // namespace

// ---------------------------------------------------------------- singletons

AdEmpty* AdEmpty::Instance(const Engine& engine) { return engine.singletons().get<AdEmpty>(); }

// Created on first use and kept in the engine's singletons, so each engine has its own store
// build. The returned reference relies on the singletons holding the shared object.
AdEmpty::Statics& AdEmpty::statics(Engine& engine) {
  if (Statics* s = engine.singletons().get<Statics>()) return *s;
  auto made = std::make_shared<Statics>();
  Statics& out = *made;
  engine.singletons().set<Statics>(std::move(made));
  return out;
}

// Only reads: with no Statics stored yet it answers VIVO without creating one, which also lets it
// work on a const engine.
platformName AdEmpty::CurrentPlatform(const Engine& engine) {
  const Statics* s = engine.singletons().get<Statics>();
  return s ? s->platform : platformName::VIVO;
}

AdSettings AdEmpty::settings() const {
  const AdSettings* s = engine().singletons().get<AdSettings>();
  return s ? *s : AdSettings{};
}

void AdEmpty::ask(Engine& engine, const char* method) { call_host(engine, method); }

// ---------------------------------------------------------------- life cycle

void AdEmpty::on_create() {
  DebugLog& log = engine().log();
  log.info("awake()...");
  if (AdEmpty* other = Instance(engine()); other && other != this) {
    log.info("销毁自身");
    // Destruction may not take effect at once, so the flag keeps on_start and on_host_message from
    // acting on this object meanwhile. Returning here also leaves the first controller's
    // registrations untouched.
    duplicate_ = true;
    engine().destroy(&object());
    return;
  }
  log.info("赋值自身instance");
  // One object is registered under two types: AdEmpty for Instance, AdPrompts for callers that
  // know only the interface. on_destroy has to clear both.
  engine().singletons().set<AdEmpty>(this);
  engine().singletons().set<AdPrompts>(this);
  object().set_persistent(true);
  read_store_build();
  expose_actions();
}

// The match is exact: "MI" selects MI, while "mi", an unknown name or a missing bridge leaves the
// platform as it was.
void AdEmpty::read_store_build() {
  ads::AdBridge* bridge = engine().singletons().get<ads::AdBridge>();
  const std::optional<std::string> store = bridge ? bridge->static_text("platformName") : std::nullopt;
  if (!store) return;
  platformName& platform = statics(engine()).platform;
  if (*store == "MI")
    platform = platformName::MI;
  else if (*store == "VIVO")
    platform = platformName::VIVO;
  else if (*store == "OPPO")
    platform = platformName::OPPO;
}

// Publishes parameterless actions under their names. The two interval requests and
// ADShowMobileType are not among them. The callables hold a bare this, so they must not be run
// once the controller is gone.
void AdEmpty::expose_actions() {
  expose("Btn_Yes", [this] { Btn_Yes(); });
  expose("Btn_No", [this] { Btn_No(); });
  expose("Btn_YesLoop", [this] { Btn_YesLoop(); });
  expose("Btn_NoLoop", [this] { Btn_NoLoop(); });
  expose("ShowLoopDialog", [this] { ShowLoopDialog(); });
  expose("Btn_DisableShowBanner", [this] { Btn_DisableShowBanner(); });
  expose("Btn_EnableShowBanner", [this] { Btn_EnableShowBanner(); });
  expose("Btn_CloseNativeAd", [this] { Btn_CloseNativeAd(); });
  expose("SignoutOnlyAccount", [this] { SignoutOnlyAccount(); });
  expose("ADShowKaiPing", [this] { ADShowKaiPing(); });
  expose("ADShowBanner", [this] { ADShowBanner(); });
  expose("ADShowChaPing", [this] { ADShowChaPing(); });
  expose("ADShowQuit", [this] { ADShowQuit(); });
  expose("ADShowMoreExciting", [this] { ADShowMoreExciting(); });
  expose("YinSiZhengCe", [this] { YinSiZhengCe(); });
}

// The log is switched off here and not in on_create, so the lines written during creation still
// come out.
void AdEmpty::on_start() {
  if (duplicate_) return;
  // Normal play writes no log line at all, from any part of the game.
  if (!settings().keep_log) engine().log().set_enabled(false);
}

void AdEmpty::on_destroy() {
  engine().singletons().clear<AdEmpty>(this);
  engine().singletons().clear<AdPrompts>(this);
}

// ---------------------------------------------------------------- ad requests

void AdEmpty::ADShowKaiPing() { ADShowKaiPing_Static(engine()); }
void AdEmpty::ADShowKaiPing_Static(Engine& engine) { ask(engine, "ADShowKaiPing"); }
void AdEmpty::ADShowBanner() { ADShowBanner_Static(engine()); }
void AdEmpty::ADShowBanner_Static(Engine& engine) { ask(engine, "ADShowBanner"); }
void AdEmpty::ADShowNative_Static(Engine& engine) { ask(engine, "ADShowNative"); }
void AdEmpty::ADShowNative_IntervalTime() { ADShowNative_IntervalTime_Static(engine()); }
void AdEmpty::ADShowNative_IntervalTime_Static(Engine& engine) { ask(engine, "ADShowNative_IntervalTime"); }
void AdEmpty::ADShowNative_IntervalNumber() { ADShowNative_IntervalNumber_Static(engine()); }
void AdEmpty::ADShowNative_IntervalNumber_Static(Engine& engine) { ask(engine, "ADShowNative_IntervalNumber"); }
void AdEmpty::ADShowChaPing_Static(Engine& engine) { ask(engine, "ADShowChaPing"); }
void AdEmpty::ADShowQuit() { ADShowQuit_Static(engine()); }
void AdEmpty::ADShowQuit_Static(Engine& engine) { ask(engine, "ADShowQuit"); }
void AdEmpty::ADShowMoreExciting() { ADShowMoreExciting_Static(engine()); }
// The host's name for this request has no "ADShow" prefix, unlike its neighbours.
void AdEmpty::ADShowMoreExciting_Static(Engine& engine) { ask(engine, "MoreExciting"); }
void AdEmpty::ADShowMobileType() { ADShowMobileType_Static(engine()); }
void AdEmpty::ADShowMobileType_Static(Engine& engine) { ask(engine, "ADShowMobileType"); }
void AdEmpty::YinSiZhengCe() { YinSiZhengCe_Static(engine()); }
void AdEmpty::YinSiZhengCe_Static(Engine& engine) { ask(engine, "YinSiZhengCe"); }

void AdEmpty::ADShowChaPing() {
  if (CurrentPlatform() == platformName::OPPO) {
    // Asks the host directly because ADShowNative(false) would drop the request: on OPPO it passes
    // only with apply set.
    ask(engine(), "ADShowNative");
    engine().log().info("OPPO平台插屏自动转化为原生");
    return;
  }
  ask(engine(), "ADShowChaPing");
}

void AdEmpty::ADShowNative(bool apply) {
  // Only MI gets native ads by default; apply overrides the rule. On VIVO, ADShowNative(false)
  // stops here, while ShowLoopDialog passes true and gets through.
  if (CurrentPlatform() != platformName::MI && !apply) {
    engine().log().info("非小米平台，原生已禁用");
    return;
  }
  ask(engine(), "ADShowNative");
}

void AdEmpty::ADShowReward(const std::string& award) {
  if (AdTag) {
    call_host(engine(), "ADShowReward", award);
    expect_answer();
    return;
  }
  // With ads off, the award text itself serves as the answer, before this call returns. "Reward"
  // therefore runs the waiting action at once; any other text discards it.
  engine().log().info("ADShowReward:" + award);
  ReceiveRewardFromAndroid(award);
}

// ---------------------------------------------------------------- direct host calls

void AdEmpty::Btn_DisableShowBanner() {
  engine().log().info("DisableShowBanner");
  ask(engine(), "DisableShowBanner");
}

void AdEmpty::Btn_EnableShowBanner() {
  engine().log().info("EnableShowBanner");
  ask(engine(), "EnableShowBanner");
}

void AdEmpty::Btn_CloseNativeAd() {
  engine().log().info("CloseNativeAd");
  // The host's name for this request differs from the method's name and from the logged text.
  ask(engine(), "DestroyNativeAd");
}

void AdEmpty::SignoutOnlyAccount() {
  engine().log().info("SignoutOnlyAccount");
  ask(engine(), "SignOutOnlyAccount");
}

// ---------------------------------------------------------------- from the host

bool AdEmpty::on_host_message(std::string_view method, std::string_view argument) {
  if (duplicate_) return false;
  if (method == "ReceiveRewardFromAndroid") {
    ReceiveRewardFromAndroid(std::string(argument));
    return true;
  }
  if (method == "SetAdTagToTrue") {
    SetAdTagToTrue();
    return true;
  }
  // False tells the caller that the message was not taken; a method of this class not named above
  // cannot be reached by message.
  return false;
}

// Nothing in this class sets the flag back, so from here on rewards go through the host.
void AdEmpty::SetAdTagToTrue() { AdTag = true; }

void AdEmpty::ReceiveRewardFromAndroid(const std::string& rewardIndex) {
  // Cleared before the action runs, because the action may request another video, whose number
  // would otherwise be wiped. It also makes the pending WaitForAnswer lapse.
  awaited_request_ = 0;
  // One offer, one answer: whatever the host says, the waiting action is spent, so a declined or
  // failed offer is never paid by a later, unrelated answer. Taken out first, so an action that
  // opens a new offer keeps it.
  RewardAction action = std::move(onReward);
  // Moving from a callable need not leave it empty, so it is cleared explicitly.
  onReward = nullptr;
  // The clock restarts before the action: if the action opens another reward panel, that panel's
  // stop must be the last word.
  set_time_scale(1);
  // Only the exact text "Reward" pays. "fail: no answer", an empty string or "reward" restarts the
  // clock and discards the action.
  const bool granted = rewardIndex.find("fail") == std::string::npos && rewardIndex == kGranted;
  if (granted && action) action();
}

void AdEmpty::expect_answer() {
  // Numbering starts at 1, which leaves 0 free to mean that no answer is awaited.
  awaited_request_ = ++requests_;
  if (settings().reward_wait_limit > 0) start_routine(WaitForAnswer(awaited_request_));
}

Routine AdEmpty::WaitForAnswer(uint64_t request) {
  // Real time: the clock may be stopped while the video plays.
  co_await wait_real_seconds(settings().reward_wait_limit);
  // A timer started for request 1 finds 0 here if the answer came, or 2 if another video was
  // requested since; in both cases it must leave the current state alone.
  if (awaited_request_ != request) co_return;
  engine().log().warning("ADShowReward: no answer from the host; the offer is dropped");
  // Uses the same path as a real refusal, so the action is dropped and the clock runs again.
  ReceiveRewardFromAndroid("fail: no answer");
}

// ---------------------------------------------------------------- offers and dialogs

void AdEmpty::ShowRewardPanel(const std::string& dialog, RewardAction action) {
  // Without a dialog to answer the clock would stand still for good: ask at once instead.
  SceneObject* panel = dialog.empty() || !AdTag ? nullptr : RewardDialog();
  if (!panel) {
    // Stored before the request, since with AdTag false ADShowReward answers within the call and
    // would find no action to run.
    onReward = std::move(action);
    ADShowReward(kGranted);
    return;
  }
  if (TextLabel* text = DialogText()) text->text = dialog;
  show(panel, true);
  onReward = std::move(action);
  // The clock stays stopped through Btn_Yes until an answer or the timeout arrives; Btn_No
  // restarts it directly.
  set_time_scale(0);
}

void AdEmpty::ShowRewardPanel(const std::string& dialog) {
  // The texts a reward offer may carry ("观看广告增加金币", "观看广告增加生命值", "观看广告增加钻石",
  // "观看广告解锁皮肤", "观看广告免费复活", "观看广告解锁格子", "观看广告解锁角色", "观看广告解锁地图")
  // grant nothing yet, so the action is empty-handed whatever the text.
  onReward = [] {};
  if (TextLabel* text = DialogText()) text->text = dialog;
  show(RewardDialog(), true);
  ADShowReward(kGranted);
}

void AdEmpty::Btn_Yes() {
  // Must come before ADShowReward: with ads off the answer arrives inside that call and sets the
  // scale to 1, and a later 0 would leave the game stopped. onReward is left alone for the answer
  // to use.
  set_time_scale(0);
  show(RewardDialog(), false);
  ADShowReward(kGranted);
}

void AdEmpty::Btn_No() {
  show(RewardDialog(), false);
  onReward = nullptr;  // declined: nothing is owed any more
  set_time_scale(1);
}

void AdEmpty::ShowLoopDialog() {
  if (engine().scene_name() == kFirstScene) return;
  // Passing true skips the store rule, so the native ad is requested on VIVO and OPPO as well as
  // MI.
  ADShowNative(true);
  show(LoopDialog(), true);
}

void AdEmpty::Btn_YesLoop() {
  set_time_scale(0);
  show(LoopDialog(), false);
  // A grant for this offer only restarts the clock. The assignment also replaces an action still
  // waiting from an earlier offer.
  onReward = [] {};
  ADShowReward(kGranted);
}

// The clock is not touched, as ShowLoopDialog never stopped it. Declining still requests an
// interstitial, which goes out as a native ad on OPPO.
void AdEmpty::Btn_NoLoop() {
  show(LoopDialog(), false);
  ADShowChaPing();
}

void AdEmpty::set_time_scale(float scale) { engine().clock().set_time_scale(scale); }

SceneObject* AdEmpty::LoopDialog() {
  if (SceneObject* d = live(loopDialog)) return d;
  Transform* t = transform().find(kLoopDialogPath);
  loopDialog = t ? t->object().ref() : ObjectRef();
  if (SceneObject* d = live(loopDialog)) {
    // Reached only after a fresh lookup. Attaching on every call would stack listeners, and one
    // click would then run the action several times.
    attach(*this, *d, "Button_No", &AdEmpty::Btn_NoLoop);
    attach(*this, *d, "Button_Yes", &AdEmpty::Btn_YesLoop);
  }
  return live(loopDialog);
}

// Works like LoopDialog: an absent dialog is searched for again on each call, and a replacement
// for a destroyed one gets its own listeners.
SceneObject* AdEmpty::RewardDialog() {
  if (SceneObject* d = live(rewardDialog)) return d;
  Transform* t = transform().find(kRewardDialogPath);
  rewardDialog = t ? t->object().ref() : ObjectRef();
  if (SceneObject* d = live(rewardDialog)) {
    attach(*this, *d, "Button_No", &AdEmpty::Btn_No);
    attach(*this, *d, "Button_Yes", &AdEmpty::Btn_Yes);
  }
  return live(rewardDialog);
}

// Null when the dialog, its text child or the label on that child is absent, so callers test the
// result before writing.
TextLabel* AdEmpty::DialogText() {
  SceneObject* dialog = RewardDialog();
  Transform* t = dialog ? dialog->transform().find("Text_Dialog") : nullptr;
  return t ? t->object().get<TextLabel>() : nullptr;
}

SceneObject* AdEmpty::m_Canvas() {
  if (SceneObject* c = live(canvas)) return c;
  if (Transform* t = transform().find(kCanvasName)) {
    canvas = t->object().ref();
  } else {
    // Without a canvas of its own below it, the controller takes the first object carrying the
    // tag.
    const std::vector<SceneObject*> tagged = engine().find_with_tag(kCanvasName);
    canvas = tagged.empty() ? ObjectRef() : tagged.front()->ref();
  }
  return live(canvas);
}

// ---------------------------------------------------------------- loading panel

void AdEmpty::Input(ObjectRef LoadingPanle) { start_routine(DelayShow(LoadingPanle)); }

Routine AdEmpty::DelayShow(ObjectRef LoadingPanle) {
  show(LoadingPanle.get(), true);
  // Real time, so the panel goes even while the clock is stopped.
  co_await wait_real_seconds(1);
  // The handle is resolved again after the wait, because the panel may have been destroyed in that
  // second; show then ignores the null.
  show(LoadingPanle.get(), false);
}

}  // namespace rf
