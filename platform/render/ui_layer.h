#pragma once
// The UI layer, drawn over the world in screen space. The rule, kept simple on purpose:
//   - An object is a UI object when it carries a UI control (TextLabel, Image, Button, Slider,
//     Dropdown, InputField or Panel). Only active objects and enabled controls are drawn.
//   - Its box is centred on the object's world position read as pixels from the bottom-left
//     corner of the screen (for a root object, its local position). Rotation is ignored.
//   - Except under a world object (an object with a Sprite and no control, such as an avatar or a
//     bot): there the box is centred on where the control's world position falls in the picture,
//     so a name label follows its fighter; such controls are drawn only when a camera sees the world.
//   - A UiAnchor on a screen object or above it moves it with an edge or the centre of a screen
//     of another shape than the layout's (ui_anchor.h, UiStyle::layout_w/h).
//   - The box's size is a Sprite's `size` on the same object, read as pixels, else the control's
//     default (UiStyle); in screen space times the object's lossy scale.
//   - A Sprite on a UI object is the control's background (drawn in its colour), except on an
//     Image, which draws its own sprite (or, when it shows a render texture, a texture view of the
//     picture a camera drew into it); a Sprite on a UI object never appears in the world.
//   - Buttons without a Sprite or Image get a plain frame; input fields and drop-down lists get
//     a white box with their text; sliders a track, the filled part and a knob; labels their text
//     centred in the box in `font_size` pixels. Panels draw only their Sprite, if any.
//   - A hovered button gets a light border round it, a pressed one is drawn darker; the focused
//     input field gets a border and a caret after its text.
//   - An open drop-down list (Dropdown::expanded) shows its options in rows of the control's size
//     under it (above it where the screen ends below), drawn after everything else, and clicks on
//     them come before any other control's.
//   - Order: first every control placed in the world (fighters' names), then the screen's, so a
//     world label is under every panel and button whenever its fighter was made. Within each,
//     objects depth-first from the roots (creation order), children in sibling order, so a child
//     draws over its parent; roots that survive scene loads come after the scene's own, so
//     process-wide dialogs and loading panels cover whatever scene is loaded. Clicks go by the
//     same order.
#include <optional>
#include <vector>

#include "draw_list.h"
#include "render_settings.h"
#include "view.h"

namespace rf {
class Engine;
class SceneObject;
}  // namespace rf

namespace rf::render {

class UiLayer {
 public:
  static void append(const Engine& engine, const View& view, const UiStyle& style, DrawList& out);
  static bool is_ui_object(const SceneObject& object);

  // What a click at a raster point reaches: the topmost drawn UI object whose box holds it, or its
  // nearest button, slider, drop-down list or input field ancestor (a picture on a button clicks
  // the button). nullptr when nothing, or something that is no control, is on top there. `box`
  // receives the control's box.
  static SceneObject* control_at(const Engine& engine, const View& view, const UiStyle& style, Point p,
                                 Box* box = nullptr);
  static bool is_control(const SceneObject& object);
  // Where a UI object is drawn (raster pixels), its anchors and placement included; nothing for an
  // object that is not a UI object or is not drawn (inactive, or in the world with no camera).
  static std::optional<Box> box_of(const Engine& engine, const View& view, const UiStyle& style,
                                   const SceneObject& object);

  // The drop-down lists that are open and drawn now, in drawing order.
  static std::vector<SceneObject*> open_lists(const Engine& engine);
  // Where the `count` options of a list drawn at `list_box` stand, first to last.
  static std::vector<Box> option_boxes(const Box& list_box, size_t count, const View& view);
  // The option of an open list under a raster point (the topmost list's); `list` null when none.
  struct OptionHit {
    SceneObject* list = nullptr;
    int index = -1;
  };
  static OptionHit option_at(const Engine& engine, const View& view, const UiStyle& style, Point p);
};

}  // namespace rf::render
