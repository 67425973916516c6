#pragma once
// The lobby's hero shop: the "BuyHero" entries in the container it sits on (root button, picture,
// price text empty when owned, an "owned" badge), one per catalogue entry, each showing whether the
// profile owns the hero, can pay for it or lacks gold. A click on an affordable hero asks to
// confirm, and only the confirmation buys it (through Connect_Lobby::BuyHero); a click on one that
// costs too much says how much gold is missing, and one on an owned hero says so. The dialog and
// the note are scene values and optional: without a dialog a click buys at once.
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class HeroShop : public Behaviour {
 public:
  // How an owned hero's card is tinted (its badge says it in words).
  static constexpr Color kOwnedCard{0.72f, 1.0f, 0.78f, 1};

  // What catalogue entry `idd` is to the profile; none for an index outside the catalogue.
  enum class Offer { none, owned, affordable, too_dear };
  static Offer offer(Engine& engine, int idd);
  // The hero's name in the interface's language: the table's "shop.hero.<template name in lower
  // case>", else the template's own name.
  static std::string hero_name(Engine& engine, int idd);
  // The purchase rule: an affordable hero becomes owned, its price is taken from the gold and, when
  // the account client is ready, both are sent to the account. True when it was bought.
  [[nodiscard]] static bool pay(Engine& engine, int idd);
  // The shop on `container`, made there when the content put none.
  static HeroShop& of(SceneObject& container);

  ObjectRef panel_confirm;     // the purchase dialog, shown while it asks
  Ref<TextLabel> txt_confirm;  // its question: the hero and the price
  Ref<Image> img_confirm;      // the hero's picture in it
  Ref<TextLabel> txt_note;     // what the last click did: gold missing, owned already, bought

  // Every entry again, in catalogue order (entries present now go at the end of the frame).
  void rebuild();
  void add_entry(int idd);
  // A click on the entry of `idd`.
  void choose(int idd);
  // The dialog's two answers.
  void confirm();
  void cancel();
  // The hero the dialog asks about; -1 while it is closed.
  int asking() const { return asking_; }

  void on_create() override;
  void on_frame() override;

 private:
  // What the note says; rendered again when the language changes.
  struct Note {
    enum Kind { none, need_gold, owned, bought, not_saved } kind = none;
    int idd = -1;
    int amount = 0;  // gold missing
  };
  void style_entry(SceneObject& entry, int idd);
  int missing_gold(int idd) const;
  void say(Note note);
  std::string note_text() const;
  void show_texts();
  void close_dialog();

  int asking_ = -1;
  Note note_;
  unsigned shown_revision_ = 0;
};

}  // namespace rf
