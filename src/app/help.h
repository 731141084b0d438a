// The help pages shown for "?".
#pragma once

[[noreturn]] void show_help();
