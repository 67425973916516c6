/*
 * Keeps a scene component without work out of the frame calls.
 */
#include "ads/Scr_Reward.h"

namespace rf {

Scr_Reward::Scr_Reward() { skip_frame_calls(); }

}  // namespace rf
