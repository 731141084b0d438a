// The finale of the magic name.
#pragma once

#include <cstdint>

// The warble (or the settle without sound), the spark screen, the saver, the name again.
void run_finale();
// Two long pauses with the controller's input buffer emptied between them.
void keyboard_settle();
