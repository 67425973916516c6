#pragma once
// The lobby's controller: prepares the local profile when the lobby opens (test flag off, default
// region, guest name, first-run gold and heroes), builds the hero shop from the catalogue, mirrors
// gold and bought heroes to a playing account, connects to the room service once per visit unless
// it is connected already (offline mode counts as connected), shows the connection state, and
// starts a game with Play. A region change disconnects, and the disconnection reloads the lobby.
// Only the leaves it asks for itself (Back, a region change) change the scene on a disconnection;
// a connection that fails or is lost is ConnectionWait's to explain and retry. The typed name is
// stored when it is confirmed and before any leave, so a reload never loses it.
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"
#include "platform/room/room_client.h"
#include "platform/room/room_events.h"

namespace rf {

class Connect_Lobby : public Behaviour, public room::RoomEventHandler {
 public:
  static constexpr const char* kShopTemplate = "BuyHero";
  static constexpr int kFirstRunGold = 700;
  static constexpr int kStartingHeroes = 6;  // catalogue entries 0..5, owned from the first run
  static constexpr float kKeepAliveSeconds = 200;
  static constexpr float kReLobbyDelay = 2;
  // The lobby always connects to the room service's Asia region; the stored code only names the caption.
  static constexpr const char* kConnectRegion = "asia";
  static constexpr const char* kShownRegion = "asie";

  static Connect_Lobby* In(const Engine& engine);
  // The region code and log text of a region-list index; 5 and above (and anything unexpected) is "canada".
  struct Region {
    const char* code;
    const char* logged;
  };
  static Region region_of(int index);
  // The region-list index of a stored code; the last ("canada") for a code the list does not hold.
  static int region_index(const std::string& code);

  bool ConnectInUpdate = false;
  ObjectRef contac_buyHero;
  ObjectRef obj_server0, obj_server1;
  Ref<TextLabel> txt_gold;
  Ref<TextLabel> txt_status;
  ObjectRef panel_connecting;
  Ref<TextLabel> text_connecting;
  Ref<Dropdown> dropboxSV;
  std::string str_server;
  bool dis_recon = false;
  Ref<InputField> inputName;
  ObjectRef obj_test;  // the Test action's button: shown only in an offline lobby of a --dev run
  ObjectRef obj_offline;  // says the lobby is offline (the next match is against bots); shown only then
  Ref<TextLabel> txt_offline_way;  // on it: how to get online again

  void Btn_Play();
  void setServer(const Dropdown& list);
  void btnBack();
  void reLobby();
  void laodHero();
  void GeTHero(int idd);
  void BuyHero(int idd);
  void save();
  // The next game runs in test mode (arena/test_mode.h); refused outside an offline lobby of a --dev run.
  void Test_GameALl();
  // Back or a region change is under way: the coming disconnection is the lobby's own.
  bool leaving() const { return leaving_; }

  void on_create() override;
  void on_frame() override;
  void on_destroy() override;
  void on_joined_lobby() override;
  void on_disconnected(room::DisconnectCause cause) override;

 private:
  void prepare_profile();
  void show_gold();
  bool test_action_allowed() const;
  std::string random_suffix();
  void show_offline_note(bool offline);
  void store_name();
  // Disconnects for a leave; with nothing to disconnect, goes where the disconnection would lead.
  void leave();
  void go_on_after_leave();
  bool leaving_ = false;
};

}  // namespace rf
