// The desktop keeps virtual time with real time by the pacer every live host shares.
#pragma once

#include "pc/pacer.h"

namespace desktop {

using pc::Pacer;

}  // namespace desktop
