#pragma once
// A headless engine with the game's set-up, and small board scenes built in code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/game_setup.h"
#include "dice/Control_Game.h"
#include "dice/Map_Control.h"
#include "dice/Scr_Dice.h"
#include "dice/UIImageDice.h"
#include "platform/engine/engine.h"

namespace rf::test {

inline EngineConfig dice_config(uint64_t seed = 11) {
  EngineConfig c;
  c.content_root = RINGFIRE_SOURCE_CONTENT;
  c.seed = seed;
  return c;
}

// `squares` squares 3 units apart along x, a token on square `token_on`, the controller and its
// panels; a board collider under the camera's centre unless `board` is false.
inline nlohmann::json small_board(int squares, int token_on, bool board = true) {
  using nlohmann::json;
  json floor = json::array();
  for (int i = 0; i < squares; ++i) {
    json square = json::parse(R"({"components": [{"type": "Scr_Home"}]})");
    square["name"] = "Home" + std::to_string(i);
    square["position"] = {3.0 * i, 0.0, 0.0};
    square["components"][0]["home_int"] = i;
    floor.push_back(square);
  }
  json scene = json::parse(R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 20, -10],
     "components": [{"type": "Camera3D", "look_at": [0, 0, 0]}]},
    {"name": "floor"},
    {"name": "Token"},
    {"name": "Game", "components": [
      {"type": "Map_Control", "floor": "@/floor"},
      {"type": "Control_Game", "player": "@/Token",
       "panel_Roll": "@/Canvas/PanelRoll", "panel_ShowDice": "@/Canvas/PanelShowDice",
       "ui_dice1": "@/Canvas/PanelShowDice/Dice1", "ui_dice2": "@/Canvas/PanelShowDice/Dice2",
       "ui_dice3": "@/Canvas/PanelShowDice/Dice3", "slider_time_dice": "@/Canvas/PanelShowDice/Slider"}]},
    {"name": "Canvas", "layer": "UI", "children": [
      {"name": "PanelRoll", "layer": "UI", "active": false, "children": [
        {"name": "BtnRoll", "layer": "UI", "components": [{"type": "Button", "on_click": ["@/Game:Roll"]}]}]},
      {"name": "PanelShowDice", "layer": "UI", "active": false, "children": [
        {"name": "Label", "layer": "UI", "components": [{"type": "TextLabel"}]},
        {"name": "Slider", "layer": "UI", "components": [{"type": "Slider"}]}]}]}
  ]})");
  json& objects = scene["objects"];
  objects[1]["children"] = floor;
  objects[2]["position"] = {3.0 * token_on, 0.0, 0.0};
  objects[3]["components"][1]["Num_Home"] = token_on;
  json& show = objects[4]["children"][1]["children"];
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    json picture = json::parse(R"({"layer": "UI", "components": [{"type": "Image"}, {"type": "UIImageDice"}]})");
    picture["name"] = "Dice" + n;
    picture["components"][1]["dice"] = "@/Model" + n;
    picture["components"][1]["Camera"] = "@/Cam" + n;
    picture["components"][1]["rawimg"] = "@/Canvas/PanelShowDice/Dice" + n;
    show.insert(show.begin() + i, picture);
    objects.push_back({{"name", "Model" + n}, {"position", {100.0 * i, 0.0, 0.0}}});
    objects.push_back(json::parse(R"({"components": [{"type": "Camera3D"}]})"));
    objects.back()["name"] = "Cam" + n;
  }
  if (board)
    objects.push_back(json::parse(R"({"name": "Board", "position": [0, -0.5, 0],
      "components": [{"type": "BoxCollider3D", "half_extents": [20, 0.5, 20]}]})"));
  return scene;
}

class DiceTest : public ::testing::Test {
 protected:
  explicit DiceTest(uint64_t seed = 11) : e(dice_config(seed)) {
    std::string error;
    EXPECT_TRUE(app::set_up_game(e, {.offline = true}, error)) << error;
  }

  void load(const nlohmann::json& scene) {
    e.content().put_scene("dice_test", scene);
    ASSERT_TRUE(e.load_scene_now("dice_test"));
    frames(1);  // the controllers start and register
    ASSERT_NE(Control_Game::In(e), nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame();
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  Control_Game& game() { return *Control_Game::In(e); }
  UIImageDice* picture(int i) {
    SceneObject* o = e.find("Canvas/PanelShowDice/Dice" + std::to_string(i));
    return o ? o->get<UIImageDice>() : nullptr;
  }

  Engine e;
};

}  // namespace rf::test
