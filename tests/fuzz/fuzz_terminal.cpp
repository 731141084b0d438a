// libFuzzer over the bytes a terminal sends to the desktop's text display: fed in pieces at
// growing real times. Every stroke names a key of the set-1 table (a make code below 80h,
// or E0 and one), and a lone Esc always comes out once its time is up.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/desktop/terminal/terminal_keys.h"

namespace {

void check(const std::vector<desktop::TermStroke>& strokes) {
    for (const desktop::TermStroke& s : strokes) {
        const std::uint16_t high = s.code >> 8;
        const std::uint16_t low = s.code & 0xFF;
        if (low == 0 || low >= 0x80 || (high != 0 && high != 0xE0)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    desktop::TerminalKeyParser parser;
    std::vector<desktop::TermStroke> out;
    std::int64_t now_ns = 0;
    // Each piece: a byte giving its length (low 4 bits) and the wait before it (high 4
    // bits, in 10 ms steps), then its bytes.
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t head = data[i++];
        const std::size_t length = std::min<std::size_t>(head & 0x0F, size - i);
        now_ns += static_cast<std::int64_t>(head >> 4) * 10'000'000;
        if (const auto due = parser.deadline_ns(); due && *due <= now_ns)
            parser.expire(now_ns, out);
        parser.feed(std::span(data + i, length), now_ns, out);
        i += length;
        check(out);
        out.clear();
    }
    now_ns += desktop::kLoneEscapeTimeout_ns;
    parser.expire(now_ns, out);
    check(out);
    if (parser.deadline_ns()) __builtin_trap();  // nothing left pending after the timeout
    return 0;
}
