// The application's icon, drawn rather than shipped: a blue rounded square
// holding three caption lines. The windows and the tray use it.
#pragma once

#include "shell/tray_badge.h"

namespace vorn::shell {

RgbaImage app_icon(int size);

}  // namespace vorn::shell
