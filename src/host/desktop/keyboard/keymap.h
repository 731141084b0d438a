// Desktop keys to PC keyboard bytes: SDL scancodes are USB usages, so the table every host
// shares (pc/usb_keys.h) serves them as they come.
#pragma once

#include "pc/usb_keys.h"

namespace desktop {

using pc::set1_for_code;
using pc::set1_for_usage;

}  // namespace desktop
