// The minimap: its texture, camera and image once it starts, the order of ReText's steps, and
// the minimap the game scene carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena/MiniMap.h"
#include "arena_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"

namespace rf {
namespace {

// Sits on the minimap camera's object and notes, as the object is switched on and off, how often
// the texture was released by then and what the image showed.
class Witness : public PassiveComponent {
 public:
  const RenderTexturePtr* texture = nullptr;
  const Image* image = nullptr;
  std::vector<std::string> seen;

  void on_enable() override { note("on"); }
  void on_disable() override { note("off"); }

 private:
  void note(const std::string& what) {
    if (!texture || !image) return;  // not wired yet (right after it is added)
    const bool shown = *texture && image->texture == *texture;
    seen.push_back(what + " released " + std::to_string(*texture ? (*texture)->release_count() : -1) +
                   (shown ? " shown" : " not shown"));
  }
};

struct MiniMapScene {
  Engine e;
  Camera* main = nullptr;
  Camera* cam = nullptr;
  Image* image = nullptr;
  MiniMap* map = nullptr;

  MiniMapScene() {
    SceneObject* m = e.create_object("Main Camera");
    m->set_tag("MainCamera");
    main = m->add<Camera>();
    cam = e.create_object("MapCamera")->add<Camera>();
    cam->size = 200;
    image = e.create_object("Minimap")->add<Image>();
    map = e.create_object("MiniMap")->add<MiniMap>();
    map->cam = ref_to(cam);
    map->rawimage = ref_to(image);
  }
};

TEST(MiniMap, OnStartItsCameraDrawsIntoAReleased256TextureThatTheImageShows) {
  MiniMapScene s;
  EXPECT_EQ(s.map->rt, nullptr);
  s.e.frame();
  const RenderTexturePtr& rt = s.map->rt;
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->width(), 256);
  EXPECT_EQ(rt->height(), 256);
  EXPECT_EQ(rt->depth_bits(), 16);
  EXPECT_EQ(rt->release_count(), 1);
  EXPECT_EQ(s.cam->target_texture, rt);
  EXPECT_EQ(s.image->texture, rt);
  // The screen keeps its camera; the minimap camera draws into the texture.
  EXPECT_EQ(s.e.main_camera(), s.main);
  EXPECT_EQ(s.e.texture_cameras(), std::vector<CameraBase*>{s.cam});
  // Started once: later frames make no new texture.
  s.e.frame();
  EXPECT_EQ(s.map->rt, rt);
  EXPECT_EQ(rt->release_count(), 1);
}

TEST(MiniMap, ReTextSwitchesTheCameraOnReleasesReassignsThenSwitchesItOff) {
  MiniMapScene s;
  s.e.frame();
  auto* w = s.cam->object().add<Witness>();
  w->texture = &s.map->rt;
  w->image = s.image;
  s.cam->object().set_active(false);
  s.image->texture = nullptr;
  w->seen.clear();

  ASSERT_TRUE(s.map->run_action("ReText"));
  EXPECT_EQ(w->seen, (std::vector<std::string>{"on released 1 not shown", "off released 2 shown"}));
  EXPECT_FALSE(s.cam->object().active());
  EXPECT_EQ(s.image->texture, s.map->rt);
  EXPECT_TRUE(s.e.texture_cameras().empty());
}

TEST(MiniMap, MissingCameraOrImageCountAsAbsent) {
  Engine e;
  auto* map = e.create_object("MiniMap")->add<MiniMap>();
  e.frame();
  ASSERT_NE(map->rt, nullptr);
  EXPECT_EQ(map->rt->release_count(), 1);
  map->ReText();
  EXPECT_EQ(map->rt->release_count(), 2);
}

TEST(MiniMap, TheGameSceneShowsTheWholeArenaInAHudCorner) {
  Engine e(test::arena_config());
  test::set_up_engine(e);
  ASSERT_TRUE(e.load_scene_now("room_game"));
  e.frame();
  SceneObject* holder = e.find("MiniMap");
  ASSERT_NE(holder, nullptr);
  const MiniMap* map = holder->get<MiniMap>();
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->rt, nullptr);
  ASSERT_NE(map->cam.get(), nullptr);
  EXPECT_EQ(map->cam->target_texture, map->rt);
  EXPECT_GE(map->cam->size, 200);  // the arena runs from -200 to 200
  EXPECT_EQ(map->rawimage->texture, map->rt);
  EXPECT_NE(e.main_camera(), map->cam.get());
  ASSERT_NE(e.main_camera(), nullptr);
  EXPECT_TRUE(e.main_camera()->draws_on_screen());
}

}  // namespace
}  // namespace rf
