#pragma once
// The lobby's controller: prepares the local profile when the lobby opens (test flag off, default
// region, guest name, first-run gold and heroes), builds the hero shop from the catalogue, mirrors
// gold and bought heroes to a playing account, connects to the room service once per visit unless
// it is connected already (offline mode counts as connected), shows the connection state, and
// starts a game with Play. A region change disconnects, and the disconnection reloads the lobby.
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

  void on_create() override;
  void on_frame() override;
  void on_destroy() override;
  void on_joined_lobby() override;
  void on_disconnected(room::DisconnectCause cause) override;

 private:
  room::RoomClient* room() const;
  void prepare_profile();
  void show_gold();
  bool test_action_allowed() const;
  std::string random_suffix();
};

}  // namespace rf
