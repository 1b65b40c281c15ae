#include "app/overlay/overlay_ctrl_state.h"
