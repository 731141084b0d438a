/*
 * Translates keys by way of one table sorted by USB usage. A browser key name goes through
 * usage_for_name to a usage, set1_for_usage finds that usage's packed scan code, and set1_for_code
 * unpacks it into the bytes sent on press and release. Print Screen and Pause leave this path,
 * because their sequences do not fit one packed code. Unknown names and usages give an empty
 * optional, not a default key.
 */
#include "pc/usb_keys.h"

#include <algorithm>

namespace pc {

namespace {

// One row of the table. Rows must stay in rising order of usage, because set1_for_usage searches
// them by halving; the order of the names matters only where a name occurs twice.
struct UsageCode {
    std::uint16_t usage;
    std::uint16_t code;     // set-1 make code; 0xE0xx = E0 prefix
    std::string_view name;  // the browser's name of the key (KeyboardEvent.code), if any
};

// USB keyboard usage -> set-1 make code and the browser's name of the key, in usage order (a
// usage some names twice, e.g. the volume keys, is found by its first entry). Print Screen (70) and
// Pause (72) are listed with the codes they send alone (SysRq, Ctrl+Break); set1_for_usage gives
// them their full sequences.
constexpr UsageCode kUsageCodes[] = {
    {4, 0x001e, "KeyA"},
    {5, 0x0030, "KeyB"},
    {6, 0x002e, "KeyC"},
    {7, 0x0020, "KeyD"},
    {8, 0x0012, "KeyE"},
    {9, 0x0021, "KeyF"},
    {10, 0x0022, "KeyG"},
    {11, 0x0023, "KeyH"},
    {12, 0x0017, "KeyI"},
    {13, 0x0024, "KeyJ"},
    {14, 0x0025, "KeyK"},
    {15, 0x0026, "KeyL"},
    {16, 0x0032, "KeyM"},
    {17, 0x0031, "KeyN"},
    {18, 0x0018, "KeyO"},
    {19, 0x0019, "KeyP"},
    {20, 0x0010, "KeyQ"},
    {21, 0x0013, "KeyR"},
    {22, 0x001f, "KeyS"},
    {23, 0x0014, "KeyT"},
    {24, 0x0016, "KeyU"},
    {25, 0x002f, "KeyV"},
    {26, 0x0011, "KeyW"},
    {27, 0x002d, "KeyX"},
    {28, 0x0015, "KeyY"},
    {29, 0x002c, "KeyZ"},
    {30, 0x0002, "Digit1"},
    {31, 0x0003, "Digit2"},
    {32, 0x0004, "Digit3"},
    {33, 0x0005, "Digit4"},
    {34, 0x0006, "Digit5"},
    {35, 0x0007, "Digit6"},
    {36, 0x0008, "Digit7"},
    {37, 0x0009, "Digit8"},
    {38, 0x000a, "Digit9"},
    {39, 0x000b, "Digit0"},
    {40, 0x001c, "Enter"},
    {41, 0x0001, "Escape"},
    {42, 0x000e, "Backspace"},
    {43, 0x000f, "Tab"},
    {44, 0x0039, "Space"},
    {45, 0x000c, "Minus"},
    {46, 0x000d, "Equal"},
    {47, 0x001a, "BracketLeft"},
    {48, 0x001b, "BracketRight"},
    {49, 0x002b, "Backslash"},
    {50, 0x002b, "Backslash"},
    {51, 0x0027, "Semicolon"},
    {52, 0x0028, "Quote"},
    {53, 0x0029, "Backquote"},
    {54, 0x0033, "Comma"},
    {55, 0x0034, "Period"},
    {56, 0x0035, "Slash"},
    {57, 0x003a, "CapsLock"},
    {58, 0x003b, "F1"},
    {59, 0x003c, "F2"},
    {60, 0x003d, "F3"},
    {61, 0x003e, "F4"},
    {62, 0x003f, "F5"},
    {63, 0x0040, "F6"},
    {64, 0x0041, "F7"},
    {65, 0x0042, "F8"},
    {66, 0x0043, "F9"},
    {67, 0x0044, "F10"},
    {68, 0x0057, "F11"},
    {69, 0x0058, "F12"},
    {70, 0x0054, "PrintScreen"},
    {71, 0x0046, "ScrollLock"},
    {72, 0xe046, "Pause"},
    {73, 0xe052, "Insert"},
    {74, 0xe047, "Home"},
    {75, 0xe049, "PageUp"},
    {76, 0xe053, "Delete"},
    {77, 0xe04f, "End"},
    {78, 0xe051, "PageDown"},
    {79, 0xe04d, "ArrowRight"},
    {80, 0xe04b, "ArrowLeft"},
    {81, 0xe050, "ArrowDown"},
    {82, 0xe048, "ArrowUp"},
    {83, 0x0045, "NumLock"},
    {84, 0xe035, "NumpadDivide"},
    {85, 0x0037, "NumpadMultiply"},
    {86, 0x004a, "NumpadSubtract"},
    {87, 0x004e, "NumpadAdd"},
    {88, 0xe01c, "NumpadEnter"},
    {89, 0x004f, "Numpad1"},
    {90, 0x0050, "Numpad2"},
    {91, 0x0051, "Numpad3"},
    {92, 0x004b, "Numpad4"},
    {93, 0x004c, "Numpad5"},
    {94, 0x004d, "Numpad6"},
    {95, 0x0047, "Numpad7"},
    {96, 0x0048, "Numpad8"},
    {97, 0x0049, "Numpad9"},
    {98, 0x0052, "Numpad0"},
    {99, 0x0053, "NumpadDecimal"},
    {100, 0x0056, "IntlBackslash"},
    {101, 0xe05d, "ContextMenu"},
    {102, 0xe05e, "Power"},
    {103, 0x0059, "NumpadEqual"},
    {104, 0x005d, "F13"},
    {105, 0x005e, "F14"},
    {106, 0x005f, "F15"},
    {107, 0x0055, "F16"},
    {108, 0xe003, "F17"},
    {109, 0xe077, "F18"},
    {110, 0xe004, "F19"},
    {111, 0x005a, "F20"},
    {112, 0x0074, "F21"},
    {113, 0xe079, "F22"},
    {114, 0x006d, "F23"},
    {115, 0x006f, "F24"},
    {116, 0x0064, "Open"},
    {117, 0xe075, "Help"},
    {118, 0xe01e, ""},
    {119, 0xe00c, ""},
    {120, 0xe068, "BrowserStop"},
    {121, 0xe005, "Again"},
    {122, 0xe007, "Undo"},
    {123, 0xe03c, "Cut"},
    {124, 0xe078, "Copy"},
    {125, 0x0065, "Paste"},
    {126, 0xe041, "Find"},
    {127, 0xe020, "AudioVolumeMute"},
    {128, 0xe030, "AudioVolumeUp"},
    {129, 0xe02e, "AudioVolumeDown"},
    {133, 0x007e, "NumpadComma"},
    {135, 0x0073, "IntlRo"},
    {136, 0x0070, "KanaMode"},
    {137, 0x007d, "IntlYen"},
    {138, 0x0079, "Convert"},
    {139, 0x007b, "NonConvert"},
    {140, 0x005c, ""},
    {144, 0x00f2, "Lang1"},
    {145, 0x00f1, "Lang2"},
    {146, 0x0078, "Katakana"},
    {147, 0x0077, "Hiragana"},
    {148, 0x0076, "Lang5"},
    {182, 0xe076, "NumpadParenLeft"},
    {183, 0xe07b, "NumpadParenRight"},
    {224, 0x001d, "ControlLeft"},
    {225, 0x002a, "ShiftLeft"},
    {226, 0x0038, "AltLeft"},
    {227, 0xe05b, "MetaLeft"},
    {228, 0xe01d, "ControlRight"},
    {229, 0x0036, "ShiftRight"},
    {230, 0xe038, "AltRight"},
    {231, 0xe05c, "MetaRight"},
    {232, 0xe022, "MediaPlayPause"},
    {233, 0xe024, "MediaStop"},
    {234, 0xe010, "MediaTrackPrevious"},
    {235, 0xe019, "MediaTrackNext"},
    {236, 0x006c, ""},
    {237, 0xe030, "AudioVolumeUp"},
    {238, 0xe02e, "AudioVolumeDown"},
    {239, 0xe020, "AudioVolumeMute"},
    {240, 0xe002, ""},
    {241, 0xe06a, "BrowserBack"},
    {242, 0xe069, "BrowserForward"},
    {243, 0xe068, "BrowserStop"},
    {244, 0xe041, "Find"},
    {245, 0x0075, ""},
    {246, 0xe00f, ""},
    {247, 0xe008, ""},
    {248, 0xe05f, "Sleep"},
    {249, 0xe012, ""},
    {250, 0xe067, "BrowserRefresh"},
    {251, 0xe021, "LaunchApp2"},
};

// These two usages are tested before the table is searched, so their rows there serve
// usage_for_name and not set1_for_usage.
constexpr int kPrintScreen = 70;
constexpr int kPause = 72;

}  // namespace

// A high byte of 0xE0 selects the two-byte form; with any other high byte just the low byte is
// used. The break code is the make code with bit 7 set: 0x001E gives 1E and 9E, while 0xE04D gives
// E0 4D and E0 CD. The number beside each byte list is its length. For a code such as 0x00F2, brk
// keeps its default.
KeyCode set1_for_code(std::uint16_t code) {
    KeyCode k;
    const auto low = static_cast<std::uint8_t>(code & 0xFF);
    if ((code >> 8) == 0xE0) {
        k.make = {{0xE0, low}, 2};
        k.brk = {{0xE0, static_cast<std::uint8_t>(low | 0x80)}, 2};
    } else {
        k.make = {{low}, 1};
        // Codes with bit 7 already set (the language keys) have no break code.
        if (low < 0x80) k.brk = {{static_cast<std::uint8_t>(low | 0x80)}, 1};
    }
    return k;
}

std::optional<KeyCode> set1_for_usage(int usage) {
    if (usage == kPrintScreen) {
        KeyCode k;
        // The press wraps the key's own E0 37 in a left shift code with an E0 prefix. The release
        // undoes the two in reverse order, each with bit 7 set: 37 becomes B7, then 2A becomes AA.
        k.make = {{0xE0, 0x2A, 0xE0, 0x37}, 4};
        k.brk = {{0xE0, 0xB7, 0xE0, 0xAA}, 4};
        return k;
    }
    if (usage == kPause) {
        KeyCode k;
        // The release is already part of the press: 1D 45 is followed by 9D C5, the same codes
        // with bit 7 set. So brk is left at its default and the key is marked as not repeating.
        k.make = {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6};
        k.repeats = false;
        return k;
    }
    const auto* end = std::end(kUsageCodes);
    // Finds the first row whose usage is not below the one asked for, which may be a different
    // key. Usage 130 has no row and lands on 133, so the equality test below rejects it; usage 300
    // lands on end, which must be checked before the row is read.
    const auto* it = std::lower_bound(std::begin(kUsageCodes), end, usage,
                                      [](const UsageCode& e, int u) { return e.usage < u; });
    if (it == end || it->usage != usage) return std::nullopt;
    return set1_for_code(it->code);
}

std::optional<int> usage_for_name(std::string_view name) {
    // An empty name would otherwise match the first row without a name and return usage 118.
    if (name.empty()) return std::nullopt;
    // The names are not sorted, so this scans from the top and the lowest usage wins: "Backslash"
    // gives 49 rather than 50, and "AudioVolumeUp" gives 128 rather than 237. The match is exact,
    // including case.
    for (const UsageCode& e : kUsageCodes)
        if (e.name == name) return e.usage;
    return std::nullopt;
}

}  // namespace pc
