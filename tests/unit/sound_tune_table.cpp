// The tune table's figures: its size, its rests, its melodies and their repeats, its
// length in time and the pitches it uses, so that a mistyped pitch, duration, rest or
// melody boundary shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

#include "sound/tune.h"

namespace {

// Reads TuneTable as pairs of frequency and milliseconds and compares its totals with fixed
// figures, so a change to the table usually needs a change here. pairs() decodes the words,
// melodies() splits the pairs at the boundary rests, and duration_ms() adds up their time. PITCHES
// must be matched in full by the table, while DURATIONS only limits which lengths may occur.
const std::set<std::uint16_t> PITCHES = {221, 255, 262, 279, 296, 313, 330, 349, 371, 392, 416, 440,
                                         467, 494, 523, 555, 587, 623, 659, 741, 784, 880, 988};
// Applies to rests as well as notes, so the boundary length has to be listed too.
const std::set<std::uint16_t> DURATIONS = {75, 150, 225, 300, 450, 600, 750, 900, 1200};
constexpr std::uint16_t BOUNDARY_MS = 1200;

// The defaulted comparison lets whole melodies be compared as vectors when repeats are counted.
struct Pair {
    std::uint16_t hz;
    std::uint16_t ms;
    bool operator==(const Pair&) const = default;
};
using Melody = std::vector<Pair>;

std::vector<Pair> pairs() {
    std::vector<Pair> out;
    // Stops at the first 0 in a frequency place, or when no full pair is left. Writing i + 1 on
    // the left keeps an empty table from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < TuneTable.size() && TuneTable[i] != 0; i += 2) {
        out.push_back({TuneTable[i], TuneTable[i + 1]});
    }
    return out;
}

// Both values must match: a shorter rest is part of the melody around it.
bool is_boundary(const Pair& p) {
    return p.hz == REST_HZ && p.ms == BOUNDARY_MS;
}

// The melodies between boundary rests; `doubled` counts boundaries of two rests.
std::vector<Melody> melodies(int& doubled) {
    std::vector<Melody> out;
    Melody current;
    doubled = 0;
    bool after_boundary = false;
    for (const Pair& p : pairs()) {
        if (is_boundary(p)) {
            // The second of two boundary rests in a row is only counted; storing it would add an
            // empty melody. A boundary rest at the very start would still store one, which the
            // tests catch.
            if (after_boundary) {
                ++doubled;
            } else {
                out.push_back(current);
                current.clear();
            }
            after_boundary = true;
            continue;
        }
        // Any other pair, even a short rest, ends the run of boundaries.
        after_boundary = false;
        current.push_back(p);
    }
    if (!current.empty()) out.push_back(current);  // a melody without its closing rest
    return out;
}

long duration_ms(const std::vector<Pair>& ps) {
    return std::accumulate(ps.begin(), ps.end(), 0L,
                           [](long sum, const Pair& p) { return sum + p.ms; });
}

TEST(TuneTable, Is2103PairsThenOneEndMark) {
    // 2103 pairs of two words and the end mark: 2 * 2103 + 1 = 4207.
    EXPECT_EQ(TuneTable.size(), 4207u);
    EXPECT_EQ(TuneTable.back(), 0);
    EXPECT_EQ(pairs().size(), 2103u);  // no 0 where a frequency stands before the end
}

TEST(TuneTable, EveryEntryIsAKnownPitchOrARestAndEveryPitchOccurs) {
    std::set<std::uint16_t> used;
    for (const Pair& p : pairs()) {
        EXPECT_TRUE(p.hz == REST_HZ || PITCHES.count(p.hz) == 1) << p.hz;
        EXPECT_EQ(DURATIONS.count(p.ms), 1u) << p.hz << " for " << p.ms;
        if (p.hz != REST_HZ) used.insert(p.hz);
    }
    // The loop only rejects unknown pitches; this also fails when a listed pitch is never used.
    EXPECT_EQ(used, PITCHES);
}

TEST(TuneTable, Has30BoundaryRestsAnd74ShorterOnesInsideMelodies) {
    int boundaries = 0;
    int inner = 0;
    for (const Pair& p : pairs()) {
        if (p.hz != REST_HZ) continue;
        if (p.ms == BOUNDARY_MS) {
            ++boundaries;
        } else {
            ++inner;
            EXPECT_GE(p.ms, 150);
            EXPECT_LE(p.ms, 900);
        }
    }
    EXPECT_EQ(boundaries, 30);
    EXPECT_EQ(inner, 74);
}

TEST(TuneTable, StartsAndEndsAsItShould) {
    std::vector<Pair> all = pairs();
    ASSERT_FALSE(all.empty());
    ASSERT_GE(TuneTable.size(), 5u);
    EXPECT_EQ(all.front(), (Pair{330, 150}));
    std::size_t n = TuneTable.size();
    // The last two pairs and the end mark. The 600 ms rest still belongs to the last melody, and
    // the boundary rest closes it.
    std::vector<std::uint16_t> tail(TuneTable.begin() + static_cast<std::ptrdiff_t>(n - 5),
                                    TuneTable.end());
    EXPECT_EQ(tail, (std::vector<std::uint16_t>{REST_HZ, 600, REST_HZ, BOUNDARY_MS, 0}));
}

TEST(TuneTable, TwentyNineMelodiesEachClosedByARest) {
    int doubled = 0;
    std::vector<Melody> ms = melodies(doubled);
    // 30 boundary rests with one doubled leave 29 places where a melody closes.
    EXPECT_EQ(ms.size(), 29u);
    EXPECT_EQ(doubled, 1);
    std::vector<Pair> all = pairs();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), is_boundary), 30);
    EXPECT_TRUE(is_boundary(all.back()));
    for (std::size_t i = 0; i < ms.size(); ++i) {
        // Stops the test before front() is called on an empty melody.
        ASSERT_FALSE(ms[i].empty()) << "melody " << i + 1;
        EXPECT_NE(ms[i].front().hz, REST_HZ) << "melody " << i + 1 << " opens with a rest";
    }
    // From 17 to 162 notes (inner rests counted), from 6.3 to 39.6 s.
    auto by_size = [](const Melody& a, const Melody& b) { return a.size() < b.size(); };
    EXPECT_EQ(std::min_element(ms.begin(), ms.end(), by_size)->size(), 17u);
    EXPECT_EQ(std::max_element(ms.begin(), ms.end(), by_size)->size(), 162u);
    std::vector<long> lengths;
    for (const Melody& m : ms) lengths.push_back(duration_ms(m));
    // Closing rests are not in these lengths, because melodies() leaves them out.
    EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), 6300);
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 39600);
}

TEST(TuneTable, FiveMelodiesPlayTwiceInARow) {
    int doubled = 0;
    std::vector<Melody> ms = melodies(doubled);
    int repeats = 0;
    for (std::size_t i = 1; i < ms.size(); ++i) {
        // Compares direct neighbours, so a melody played three times running would count as two
        // repeats.
        if (ms[i] == ms[i - 1]) ++repeats;
    }
    EXPECT_EQ(repeats, 5);
    std::vector<Melody> distinct;
    for (const Melody& m : ms) {
        if (std::find(distinct.begin(), distinct.end(), m) == distinct.end()) {
            distinct.push_back(m);
        }
    }
    // 29 melodies less the 5 repeats give 24; a melody that returned after another would lower the
    // figure.
    EXPECT_EQ(distinct.size(), 24u);  // and none comes back later
}

TEST(TuneTable, LastsNineMinutesAnd12Seconds) {
    // 551.85 s is 9 minutes 11.85 seconds, with all rests counted, boundary rests included.
    EXPECT_EQ(duration_ms(pairs()), 551'850);
}

}  // namespace
