#pragma once
// The start screen: chooses between online play (needs internet reachability) and offline play
// in a local room. Once active it goes straight on to the lobby with offline mode off, unless the
// run is held offline (--offline), which keeps offline mode on. The shipped start scene keeps the
// controller inactive, so the screen waits for the player's choice; a run held offline has made
// its choice on the command line and goes on at once. Where online play is unavailable
// (platform/device/online_play.h), Online says so on the no-network panel and Offline is the way on.
#include <string>

#include "platform/engine/behaviour.h"

namespace rf {

// Set by the game's set-up for a run held offline: the start screen keeps offline mode on.
struct OfflineRun {};

class Scr_RM_Start : public Behaviour {
 public:
  static constexpr float kNoNetSeconds = 2;

  ObjectRef panel_not_net;

  void Btn_Online();
  void Btn_Offline();
  void notnet();

  void on_create() override;
  void on_enable() override;

 private:
  // The creation steps run when the controller is first active: an inactive one leaves the
  // start screen's buttons usable until it is switched on.
  void begin();
  // Shows the no-network panel (its text by `key` when given) and hides it after a while.
  void say_on_panel(const std::string& key);
  bool begun_ = false;
};

}  // namespace rf
