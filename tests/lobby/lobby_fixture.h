#pragma once
// The lobby scene on the game's own set-up, offline by default. Online runs point every region at
// a loopback port nobody listens on, so a connection request goes nowhere and stays pending.
#include <gtest/gtest.h>

#include <memory>

#include "arena_fixture.h"
#include "fake_accounts.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/UI_Login.h"
#include "tests/support/free_port.h"

namespace rf::test {

class LobbyTest : public ::testing::Test {
 protected:
  explicit LobbyTest(bool offline = true, std::unique_ptr<PreferenceStore> prefs = nullptr)
      : e(arena_config(), std::move(prefs)) {
    const std::string relay = "127.0.0.1:" + std::to_string(free_loopback_port(SOCK_DGRAM));
    set_up_engine(e, {.relay = relay, .offline = offline});
    room = e.module<room::RoomClient>();
  }

  void open_lobby() {
    ASSERT_TRUE(e.load_scene_now("room_name"));
    e.frame();
    ASSERT_NE(lobby(), nullptr);
  }
  Connect_Lobby* lobby() const { return Connect_Lobby::In(e); }
  UI_Login* login() const { return UI_Login::In(e); }
  std::shared_ptr<FakeAccounts> accounts() {
    auto a = std::make_shared<FakeAccounts>();
    e.singletons().set<backend::AccountService>(a);
    return a;
  }
  // The shop's entries in catalogue order, as the lobby built them.
  std::vector<SceneObject*> shop() const {
    std::vector<SceneObject*> out;
    for (Transform* t : lobby()->contac_buyHero->transform().children())
      if (!t->object().marked_for_destroy()) out.push_back(&t->object());
    return out;
  }
  std::string price(size_t i) const { return shop().at(i)->transform().children().at(1)->object().get<TextLabel>()->text; }
  bool click(const char* path) { return e.find(path)->get<Button>()->click(); }
  int pref(const std::string& key) const { return const_cast<Engine&>(e).prefs().get_int(key); }

  Engine e;
  room::RoomClient* room = nullptr;
};

}  // namespace rf::test
