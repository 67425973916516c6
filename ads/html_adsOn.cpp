/*
 * Keeps a component without work out of the frame calls.
 */
#include "ads/html_adsOn.h"

namespace rf {

html_adsOn::html_adsOn() { skip_frame_calls(); }

}  // namespace rf
