// Input and the UI control models, as scripts and back ends drive them.
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"

namespace rf {
namespace {

// Sets input state and UI controls from code and reads them back as game scripts would. Key
// presses are tied to frames: a press counts as new until the next frame has run, and a tap also
// releases itself. A button click runs both the listeners added in C++ and the actions named in
// the scene's JSON, which find their component through a name it exposed in on_create.
TEST(Input, KeysTapsAxesAndJoysticks) {
  Engine e;
  e.input().tap_key(KeyCode::Alpha1);
  EXPECT_TRUE(e.input().key_down(KeyCode::Alpha1));
  e.frame();
  EXPECT_FALSE(e.input().key(KeyCode::Alpha1));
  e.input().press_key(KeyCode::Q);
  e.frame();
  EXPECT_TRUE(e.input().key(KeyCode::Q));
  EXPECT_FALSE(e.input().key_down(KeyCode::Q));
  e.input().set_axis("Horizontal", 3);
  // Axis values are clamped, so 3 reads back as 1.
  EXPECT_EQ(e.input().axis("Horizontal"), 1);
  EXPECT_EQ(e.input().axis("Unknown"), 0);
  e.input().set_joystick("Move", {true, 0.5f, -0.5f, 0.7f});
  EXPECT_TRUE(e.input().joystick("Move").touched);
  EXPECT_FALSE(e.input().joystick("Atk").touched);
  EXPECT_EQ(key_name(KeyCode::Alpha1), "Alpha1");
  EXPECT_EQ(key_from_name("Space"), KeyCode::Space);
  EXPECT_FALSE(key_from_name("NotAKey"));
}

struct Shop : Behaviour {
  int bought = 0;
  void on_create() override { expose("BuyHero", [this] { ++bought; }); }
};

TEST(Ui, ButtonsRunListenersAndWiredActionsOnlyWhenClickable) {
  Engine e;
  e.registry().add<Shop>("Shop");
  e.content().put_scene("s", nlohmann::json::parse(R"({"objects": [
    {"name": "Lobby", "components": [{"type": "Shop"}]},
    {"name": "Canvas", "children": [{"name": "Buy", "components": [{"type": "Button", "on_click": ["@/Lobby:BuyHero"]}]}]}
  ]})"));
  ASSERT_TRUE(e.load_scene_now("s"));
  auto* button = e.find("Canvas/Buy")->get<Button>();
  int plain = 0;
  button->add_listener([&] { ++plain; });
  EXPECT_TRUE(button->click());
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(e.find("Lobby")->get<Shop>()->bought, 1);
  button->interactable = false;
  EXPECT_FALSE(button->click());
  button->interactable = true;
  // Switching off the parent is enough to block the click, though the button itself is still
  // interactable.
  e.find("Canvas")->set_active(false);
  EXPECT_FALSE(button->click());
  EXPECT_EQ(plain, 1);
}

TEST(Ui, DropdownAndInputField) {
  Engine e;
  SceneObject* o = e.create_object("ui");
  auto* list = o->add<Dropdown>();
  list->options = {"eu", "us", "asie"};
  int changes = 0;
  list->listeners.push_back([&](Dropdown& d) { changes += d.value(); });
  EXPECT_TRUE(list->select(2));
  EXPECT_EQ(list->caption, "asie");
  EXPECT_FALSE(list->select(7));
  // The one accepted selection added its value 2; select(7) is outside the three options and must
  // not call the listener.
  EXPECT_EQ(changes, 2);
  auto* field = o->add<InputField>();
  field->character_limit = 3;
  std::string got;
  field->listeners.push_back([&](const std::string& t) { got = t; });
  field->submit("敌人123");  // cut by characters, never inside a UTF-8 sequence
  EXPECT_EQ(got, "敌人1");
}

}  // namespace
}  // namespace rf
