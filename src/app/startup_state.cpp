// The record of what start-up found and chose.
#include "app/startup_state.h"

StartupState startup_state;

void reset_startup_state() {
    startup_state = StartupState{};
}
