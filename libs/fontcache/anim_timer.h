// The shared animation timer object: a list of step callbacks that a driver on the GUI
// thread runs once per frame through Tick. It keeps no clock of its own, so it runs as well
// on a simulated clock as on a real one.
#pragma once

#include "libs/fontcache/fontcache_abi.h"

namespace fontcache {

TAnimTimer* SharedAnimTimer();

// A private timer with the same behaviour (tests); freed with DestroyAnimTimer.
TAnimTimer* CreateAnimTimer();
void DestroyAnimTimer(TAnimTimer* timer);

} // namespace fontcache
