#pragma once
// The hero removal panel: while shown it lists the local avatar's hero units, one "BtnDelHero"
// entry each, pictured by the unit's sprite. A click removes that unit (no refund). Each entry
// remembers its index and the hero count when the list was built; a click on a list that no
// longer matches the count rebuilds the list instead of removing anything.
#include "platform/engine/behaviour.h"

namespace rf {

class UI_DelHero : public Behaviour {
 public:
  static constexpr const char* kEntryTemplate = "BtnDelHero";
  static constexpr float kReloadSeconds = 0.5f;  // the list is rebuilt this long after a removal

  static UI_DelHero* In(const Engine& engine);

  ObjectRef tac_hero;  // receives the entries

  // Rebuilds the list from the avatar's hero container.
  void loadHero();
  // Removes the unit at `num` if the avatar still has `numMax` units; otherwise rebuilds the list.
  void delHero(int num, int numMax);

  void on_create() override;
  void on_enable() override { loadHero(); }
  void on_destroy() override;

 private:
  void clear_entries();
  void add_entry(SceneObject& unit, int num, int numMax);
};

}  // namespace rf
