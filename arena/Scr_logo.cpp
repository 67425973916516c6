/*
 * Registers the action name at creation and binds it to an empty handler.
 */
#include "arena/Scr_logo.h"

namespace rf {

void Scr_logo::btnLink() {}

void Scr_logo::on_create() { expose("btnLink", [this] { btnLink(); }); }

}  // namespace rf
