// Life-cycle order of behaviours across frames, activation and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace rf {
namespace {

// Records the order of life-cycle calls by having each Recorder append its name and the hook to a
// log owned by the test. Create and enable come at once when a behaviour joins an active object,
// start, frame and after come from Engine::frame, and destruction waits for the end of a frame.
// The log is reached through a raw pointer, so it has to outlive any engine that may still call a
// hook while it is torn down.
struct Recorder : Behaviour {
  std::vector<std::string>* log = nullptr;
  std::string name;
  void put(const char* what) { log->push_back(name + ":" + what); }
  void on_create() override { put("create"); }
  void on_enable() override { put("enable"); }
  void on_disable() override { put("disable"); }
  void on_start() override { put("start"); }
  void on_frame() override { put("frame"); }
  void on_after_frame() override { put("after"); }
  void on_destroy() override { put("destroy"); }
};

// The object owns the recorder, so the returned pointer is good only until that object is
// destroyed.
Recorder* add_recorder(SceneObject* o, std::vector<std::string>& log, std::string name) {
  auto* r = new Recorder;
  r->log = &log;
  r->name = std::move(name);
  // Adding calls on_create at once, so log and name must already be set, or put would go through a
  // null pointer.
  o->add_behaviour(std::unique_ptr<Behaviour>(r));
  return r;
}

TEST(Lifecycle, OrderOverFramesAndDestruction) {
  Engine e;
  std::vector<std::string> log;
  SceneObject* o = e.create_object("a");
  add_recorder(o, log, "a");
  EXPECT_EQ(log, (std::vector<std::string>{"a:create", "a:enable"}));
  e.frame();
  e.frame();
  e.destroy(o);
  EXPECT_EQ(log.back(), "a:after");  // destruction waits for the end of the frame
  e.frame();
  // The destroy came after the second frame, yet the third still runs frame and after before it
  // takes effect.
  EXPECT_EQ(log, (std::vector<std::string>{"a:create", "a:enable", "a:start", "a:frame", "a:after", "a:frame",
                                           "a:after", "a:frame", "a:after", "a:destroy"}));
}

TEST(Lifecycle, ObjectMadeDuringAFrameStartsNextFrame) {
  std::vector<std::string> log;  // outlives the engine, whose teardown still records
  Engine e;
  struct Maker : Behaviour {
    std::vector<std::string>* log;
    bool made = false;
    void on_frame() override {
      // Without this guard every frame would make another b, and the second check would find extra
      // entries.
      if (made) return;
      made = true;
      add_recorder(engine().create_object("b"), *log, "b");
    }
  };
  auto* m = e.create_object("maker")->add<Maker>();
  m->log = &log;
  e.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"b:create", "b:enable"}));
  e.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"b:create", "b:enable", "b:start", "b:frame", "b:after"}));
}

TEST(Lifecycle, InactiveObjectsGetNoCallsAndEnableOnActivation) {
  std::vector<std::string> log;  // outlives the engine, whose teardown still records
  Engine e;
  SceneObject* parent = e.create_object("p");
  SceneObject* child = e.create_object("c", &parent->transform());
  parent->set_active(false);
  add_recorder(child, log, "c");
  // Create runs even under an inactive parent; enable and start wait for the activation.
  EXPECT_EQ(log, (std::vector<std::string>{"c:create"}));
  e.frame();
  EXPECT_EQ(log.size(), 1u);
  parent->set_active(true);
  e.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"c:create", "c:enable", "c:start", "c:frame", "c:after"}));
  child->set_active(false);
  EXPECT_EQ(log.back(), "c:disable");
}

TEST(Lifecycle, DestroyingAParentDestroysChildrenAndHandlesReadAbsent) {
  Engine e;
  std::vector<std::string> log;
  SceneObject* parent = e.create_object("p");
  SceneObject* child = e.create_object("c", &parent->transform());
  auto* rec = add_recorder(child, log, "c");
  Ref<Recorder> ref(rec);
  ObjectRef parent_ref = parent->ref();
  e.destroy(parent);
  EXPECT_TRUE(ref);  // still there until the frame ends
  e.frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(parent_ref);
  EXPECT_EQ(log.back(), "c:destroy");
  // A new object may reuse the slot; old handles still read as absent.
  SceneObject* fresh = e.create_object("fresh");
  EXPECT_FALSE(parent_ref);
  EXPECT_TRUE(fresh->ref());
}

TEST(Lifecycle, DelayedDestroyUsesGameTime) {
  Engine e;
  ObjectRef r = e.create_object("x")->ref();
  e.destroy(r, 0.5f);
  // At the default step of 1/60 s, 0.5 s is 30 frames: the object is there after 29 and gone after
  // one more.
  for (int i = 0; i < 29; ++i) e.frame();
  EXPECT_TRUE(r);
  e.frame();
  EXPECT_FALSE(r);
}

}  // namespace
}  // namespace rf
