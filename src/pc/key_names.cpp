// Key names and set-1 byte sequences; the US layout for typed text.
#include "pc/key_names.h"

#include <algorithm>
#include <vector>

#include "pc/ascii.h"

namespace pc {
namespace {

constexpr std::uint8_t kExtended = 0xE0;  // prefix of the keys added on the enhanced keyboard
// Or-ed onto a make code to give the break byte, so codes in the table must stay below 80h: 1Eh
// for A becomes 9Eh.
constexpr std::uint8_t kBreakBit = 0x80;

// A key with a one-byte make code, with or without the E0 prefix.
struct PlainKey {
    std::string_view name;
    std::uint8_t code;
    // Tells apart keys that share a code: 47h alone is KP7, E0 47 is Home.
    bool extended;
};

// all_keys keeps this order. find_key takes the first match, so names must differ by more than
// case. Letters, digits, Space, Tab and the keys named in kPunctuation must stay listed, because
// key_for_char looks them up without checking the result.
constexpr PlainKey kPlainKeys[] = {
    {"A", 0x1E, false},
    {"B", 0x30, false},
    {"C", 0x2E, false},
    {"D", 0x20, false},
    {"E", 0x12, false},
    {"F", 0x21, false},
    {"G", 0x22, false},
    {"H", 0x23, false},
    {"I", 0x17, false},
    {"J", 0x24, false},
    {"K", 0x25, false},
    {"L", 0x26, false},
    {"M", 0x32, false},
    {"N", 0x31, false},
    {"O", 0x18, false},
    {"P", 0x19, false},
    {"Q", 0x10, false},
    {"R", 0x13, false},
    {"S", 0x1F, false},
    {"T", 0x14, false},
    {"U", 0x16, false},
    {"V", 0x2F, false},
    {"W", 0x11, false},
    {"X", 0x2D, false},
    {"Y", 0x15, false},
    {"Z", 0x2C, false},
    {"1", 0x02, false},
    {"2", 0x03, false},
    {"3", 0x04, false},
    {"4", 0x05, false},
    {"5", 0x06, false},
    {"6", 0x07, false},
    {"7", 0x08, false},
    {"8", 0x09, false},
    {"9", 0x0A, false},
    {"0", 0x0B, false},
    {"Esc", 0x01, false},
    {"Enter", 0x1C, false},
    {"Space", 0x39, false},
    {"Tab", 0x0F, false},
    {"Backspace", 0x0E, false},
    {"LCtrl", 0x1D, false},
    {"RCtrl", 0x1D, true},
    {"LShift", 0x2A, false},
    {"RShift", 0x36, false},
    {"Alt", 0x38, false},
    {"RAlt", 0x38, true},
    {"CapsLock", 0x3A, false},
    {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false},
    {"F1", 0x3B, false},
    {"F2", 0x3C, false},
    {"F3", 0x3D, false},
    {"F4", 0x3E, false},
    {"F5", 0x3F, false},
    {"F6", 0x40, false},
    {"F7", 0x41, false},
    {"F8", 0x42, false},
    {"F9", 0x43, false},
    {"F10", 0x44, false},
    {"F11", 0x57, false},
    {"F12", 0x58, false},
    {"SysRq", 0x54, false},
    {"Home", 0x47, true},
    {"End", 0x4F, true},
    {"PgUp", 0x49, true},
    {"PgDn", 0x51, true},
    {"Ins", 0x52, true},
    {"Del", 0x53, true},
    {"Up", 0x48, true},
    {"Down", 0x50, true},
    {"Left", 0x4B, true},
    {"Right", 0x4D, true},
    {"KP0", 0x52, false},
    {"KP1", 0x4F, false},
    {"KP2", 0x50, false},
    {"KP3", 0x51, false},
    {"KP4", 0x4B, false},
    {"KP5", 0x4C, false},
    {"KP6", 0x4D, false},
    {"KP7", 0x47, false},
    {"KP8", 0x48, false},
    {"KP9", 0x49, false},
    {"KPDot", 0x53, false},
    {"KPMinus", 0x4A, false},
    {"KPPlus", 0x4E, false},
    {"KPStar", 0x37, false},
    {"KPSlash", 0x35, true},
    {"KPEnter", 0x1C, true},
    {"Grave", 0x29, false},
    {"Minus", 0x0C, false},
    {"Equals", 0x0D, false},
    {"LBracket", 0x1A, false},
    {"RBracket", 0x1B, false},
    {"Backslash", 0x2B, false},
    {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},
    {"Comma", 0x33, false},
    {"Period", 0x34, false},
    {"Slash", 0x35, false},
    {"IntlBackslash", 0x56, false},
};

// There is no check against the six bytes of KeyBytes::data; Pause's sequence fills it exactly, so
// a longer list would write past the end.
KeyBytes bytes_of(std::initializer_list<std::uint8_t> list) {
    KeyBytes b;
    for (std::uint8_t v : list) b.data[b.size++] = v;
    return b;
}

std::vector<KeyCode> build_table() {
    std::vector<KeyCode> table;
    for (const PlainKey& k : kPlainKeys) {
        const auto brk = static_cast<std::uint8_t>(k.code | kBreakBit);
        // k.name views a string literal, so the KeyCode and its copies stay valid for the whole
        // run.
        KeyCode key{k.name, {}, {}, true};
        if (k.extended) {
            key.make = bytes_of({kExtended, k.code});
            key.brk = bytes_of({kExtended, brk});
        } else {
            key.make = bytes_of({k.code});
            key.brk = bytes_of({brk});
        }
        table.push_back(key);
    }
    // Two prefixed codes in one key, released in the opposite order: 37h then 2Ah, each with the
    // break bit. PlainKey holds a single code, so this key is added by hand.
    table.push_back({"PrintScreen", bytes_of({0xE0, 0x2A, 0xE0, 0x37}),
                     bytes_of({0xE0, 0xB7, 0xE0, 0xAA}), true});
    // 9Dh and C5h are 1Dh and 45h with the break bit, so the make sequence already holds the
    // release and the break bytes stay empty.
    table.push_back({"Pause", bytes_of({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}), {}, false});
    return table;
}

const std::vector<KeyCode>& table() {
    // Built on the first call and unchanged afterwards, so the spans all_keys gives out keep
    // pointing at live entries.
    static const std::vector<KeyCode> kT = build_table();
    return kT;
}

// Characters of the US layout other than letters and digits: unshifted, then shifted.
struct Punctuation {
    char plain;
    char shifted;
    std::string_view key;
};

constexpr Punctuation kPunctuation[] = {
    {'`', '~', "Grave"},     {'-', '_', "Minus"},    {'=', '+', "Equals"},
    {'[', '{', "LBracket"},  {']', '}', "RBracket"}, {'\\', '|', "Backslash"},
    {';', ':', "Semicolon"}, {'\'', '"', "Quote"},   {',', '<', "Comma"},
    {'.', '>', "Period"},    {'/', '?', "Slash"},
};

constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";  // Shift + 0, 1, ..., 9

}  // namespace

std::optional<KeyCode> find_key(std::string_view name) {
    for (const KeyCode& k : table())
        if (same_without_case(k.name, name)) return k;
    return std::nullopt;
}

std::span<const KeyCode> all_keys() {
    return table();
}

std::optional<TypedChar> key_for_char(char c) {
    auto typed = [](std::string_view name, bool shift) -> std::optional<TypedChar> {
        // An unknown name would dereference an empty optional. The views made from &c or &digit
        // are needed just during the lookup; the name in the result is the table's own.
        return TypedChar{*find_key(name), shift};
    };
    if (c >= 'a' && c <= 'z') return typed(std::string_view(&c, 1), false);
    // find_key ignores case, so 'A' and 'a' give the same key.
    if (c >= 'A' && c <= 'Z') return typed(std::string_view(&c, 1), false);
    if (c >= '0' && c <= '9') return typed(std::string_view(&c, 1), false);
    if (c == ' ') return typed("Space", false);
    if (c == '\t') return typed("Tab", false);
    if (const auto at = kShiftedDigits.find(c); at != std::string_view::npos) {
        // The position is the digit: '%' stands at 5, so it is typed as Shift with key 5. A NUL
        // byte is not found, since the view leaves out the literal's terminator.
        const char digit = static_cast<char>('0' + at);
        return typed(std::string_view(&digit, 1), true);
    }
    for (const Punctuation& p : kPunctuation) {
        if (c == p.plain) return typed(p.key, false);
        if (c == p.shifted) return typed(p.key, true);
    }
    // Line breaks end here too: '\n' gives nothing rather than Enter.
    return std::nullopt;
}

}  // namespace pc
