// The background tune: 29 melodies, each followed by a rest of 1200 ms, all of them
// nursery rhymes, folk songs and classical themes that children know, written out here.
//
// The table is the flat list of (frequency, duration) words the player reads, built at
// compile time from the melodies below in their playing order. Only these pitches occur
// (A3 to B5, with no F5, G#5 or A#5, hence the keys chosen), REST_HZ marks a rest, and
// every duration is one of the nine note values. A quarter note lasts 300 ms, except in
// the melodies played quick (at double speed), where it lasts 150 ms. The rests inside a
// melody are breaths between phrases or verses, the gaps of a staccato theme and the
// claps of Bingo.
#include <array>
#include <cstddef>
#include <span>

#include "sound/tune.h"

namespace {

struct Note {
    std::uint16_t hz;
    std::uint16_t ms;
};

// Pitches (Hz).
constexpr std::uint16_t A3 = 221;
constexpr std::uint16_t B3 = 255;
constexpr std::uint16_t C4 = 262;
constexpr std::uint16_t CS4 = 279;
constexpr std::uint16_t D4 = 296;
constexpr std::uint16_t DS4 = 313;
constexpr std::uint16_t E4 = 330;
constexpr std::uint16_t F4 = 349;
constexpr std::uint16_t FS4 = 371;
constexpr std::uint16_t G4 = 392;
constexpr std::uint16_t GS4 = 416;
constexpr std::uint16_t A4 = 440;
constexpr std::uint16_t AS4 = 467;
constexpr std::uint16_t B4 = 494;
constexpr std::uint16_t C5 = 523;
constexpr std::uint16_t CS5 = 555;
constexpr std::uint16_t D5 = 587;
constexpr std::uint16_t DS5 = 623;
constexpr std::uint16_t E5 = 659;
constexpr std::uint16_t FS5 = 741;
constexpr std::uint16_t G5 = 784;
constexpr std::uint16_t A5 = 880;
constexpr std::uint16_t B5 = 988;
constexpr std::uint16_t R = REST_HZ;

// Note values (ms).
constexpr std::uint16_t S = 75;    // sixteenth
constexpr std::uint16_t E = 150;   // eighth
constexpr std::uint16_t DE = 225;  // dotted eighth
constexpr std::uint16_t Q = 300;   // quarter
constexpr std::uint16_t DQ = 450;  // dotted quarter
constexpr std::uint16_t H = 600;   // half
constexpr std::uint16_t HE = 750;  // half tied to an eighth
constexpr std::uint16_t DH = 900;  // dotted half
constexpr std::uint16_t W = 1200;  // whole

constexpr std::uint16_t BOUNDARY_REST_MS = 1200;

constexpr bool is_note_value(std::uint16_t ms) {
    for (const std::uint16_t v : {S, E, DE, Q, DQ, H, HE, DH, W}) {
        if (ms == v) return true;
    }
    return false;
}

// A melody played at double speed, every note value halved (a quarter in 150 ms). A value
// whose half is no note value stops the build.
template <std::size_t N>
constexpr std::array<Note, N> quick(const std::array<Note, N>& notes) {
    std::array<Note, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto half = static_cast<std::uint16_t>(notes[i].ms / 2);
        if (notes[i].ms % 2 != 0 || !is_note_value(half)) throw "no note value is half of this";
        out[i] = {notes[i].hz, half};
    }
    return out;
}

// Verses one after another.
template <std::size_t... N>
constexpr std::array<Note, (N + ...)> join(const Note (&... verses)[N]) {
    std::array<Note, (N + ...)> out{};
    std::size_t at = 0;
    for (const std::span<const Note> verse : {std::span<const Note>(verses)...}) {
        for (const Note& n : verse) out[at++] = n;
    }
    return out;
}

// A rest between verses.
constexpr Note kBreath[] = {{R, Q}};

// One phrase a line, as the melodies are sung.
// clang-format off

// The Itsy Bitsy Spider (A major, 6/8).
constexpr Note kSpider[] = {
    {E4, E},
    {A4, Q}, {A4, E}, {A4, Q}, {B4, E}, {CS5, DQ}, {CS5, DQ},
    {CS5, Q}, {B4, E}, {A4, Q}, {B4, E}, {CS5, Q}, {A4, E}, {R, DQ},
    {CS5, DQ}, {CS5, Q}, {D5, E}, {E5, DQ}, {R, Q}, {E5, E},
    {D5, Q}, {CS5, E}, {D5, Q}, {E5, E}, {CS5, DQ}, {R, DQ},
    {A4, DQ}, {A4, Q}, {B4, E}, {CS5, DQ}, {R, Q}, {CS5, E},
    {B4, Q}, {A4, E}, {B4, Q}, {CS5, E}, {A4, DQ}, {E4, Q}, {E4, E},
    {A4, Q}, {A4, E}, {A4, Q}, {B4, E}, {CS5, DQ}, {CS5, DQ},
    {CS5, Q}, {B4, E}, {A4, Q}, {B4, E}, {CS5, Q}, {A4, H},
};

// Twinkle, Twinkle, Little Star (D major).
constexpr Note kTwinkle[] = {
    {D4, Q}, {D4, Q}, {A4, Q}, {A4, Q}, {B4, Q}, {B4, Q}, {A4, H},
    {G4, Q}, {G4, Q}, {FS4, Q}, {FS4, Q}, {E4, Q}, {E4, Q}, {D4, H}, {R, E},
    {A4, Q}, {A4, Q}, {G4, Q}, {G4, Q}, {FS4, Q}, {FS4, Q}, {E4, H},
    {A4, Q}, {A4, Q}, {G4, Q}, {G4, Q}, {FS4, Q}, {FS4, Q}, {E4, H}, {R, E},
    {D4, Q}, {D4, Q}, {A4, Q}, {A4, Q}, {B4, Q}, {B4, Q}, {A4, H},
    {G4, Q}, {G4, Q}, {FS4, Q}, {FS4, Q}, {E4, Q}, {E4, Q}, {D4, H},
};

// Old MacDonald Had a Farm (G major), quick, the verse twice.
constexpr Note kOldMacDonaldVerses[] = {
    {G4, Q}, {G4, Q}, {G4, Q}, {D4, Q}, {E4, Q}, {E4, Q}, {D4, H},
    {B4, Q}, {B4, Q}, {A4, Q}, {A4, Q}, {G4, DH}, {D4, Q},
    {G4, Q}, {G4, Q}, {G4, Q}, {D4, Q}, {E4, Q}, {E4, Q}, {D4, H},
    {B4, Q}, {B4, Q}, {A4, Q}, {A4, Q}, {G4, DH}, {D4, E}, {D4, E},
    {G4, Q}, {G4, Q}, {G4, Q}, {D4, E}, {D4, E}, {G4, Q}, {G4, Q}, {G4, H},
    {G4, E}, {G4, E}, {G4, Q}, {G4, E}, {G4, E}, {G4, Q},
    {G4, E}, {G4, E}, {G4, E}, {G4, E}, {G4, Q}, {G4, Q},
    {G4, Q}, {G4, Q}, {G4, Q}, {D4, Q}, {E4, Q}, {E4, Q}, {D4, H},
    {B4, Q}, {B4, Q}, {A4, Q}, {A4, Q}, {G4, W},
};
constexpr auto kOldMacDonald = quick(join(kOldMacDonaldVerses, kBreath, kOldMacDonaldVerses));

// Mary Had a Little Lamb (G major).
constexpr Note kMary[] = {
    {B4, Q}, {A4, Q}, {G4, Q}, {A4, Q}, {B4, Q}, {B4, Q}, {B4, H},
    {A4, Q}, {A4, Q}, {A4, H}, {B4, Q}, {D5, Q}, {D5, H}, {R, E},
    {B4, Q}, {A4, Q}, {G4, Q}, {A4, Q}, {B4, Q}, {B4, Q}, {B4, Q}, {B4, Q},
    {A4, Q}, {A4, Q}, {B4, Q}, {A4, Q}, {G4, W},
};

// London Bridge Is Falling Down (G major), quick, four verses.
constexpr Note kLondonBridgeVerses[] = {
    {D5, DQ}, {E5, E}, {D5, Q}, {C5, Q}, {B4, Q}, {C5, Q}, {D5, H},
    {A4, Q}, {B4, Q}, {C5, H}, {B4, Q}, {C5, Q}, {D5, H},
    {D5, DQ}, {E5, E}, {D5, Q}, {C5, Q}, {B4, Q}, {C5, Q}, {D5, H},
    {A4, H}, {D5, H}, {B4, H}, {G4, H},
    {D5, DQ}, {E5, E}, {D5, Q}, {C5, Q}, {B4, Q}, {C5, Q}, {D5, H},
    {A4, Q}, {B4, Q}, {C5, H}, {B4, Q}, {C5, Q}, {D5, H},
    {D5, DQ}, {E5, E}, {D5, Q}, {C5, Q}, {B4, Q}, {C5, Q}, {D5, H},
    {A4, H}, {D5, H}, {B4, Q}, {G4, DH},
};
constexpr auto kLondonBridge = quick(join(kLondonBridgeVerses, kBreath, kLondonBridgeVerses));

// Row, Row, Row Your Boat (D major, 6/8), sung twice.
constexpr Note kRowYourBoat[] = {
    {D4, DQ}, {D4, DQ}, {D4, Q}, {E4, E}, {FS4, DQ},
    {FS4, Q}, {E4, E}, {FS4, Q}, {G4, E}, {A4, DH},
    {D5, E}, {D5, E}, {D5, E}, {A4, E}, {A4, E}, {A4, E},
    {FS4, E}, {FS4, E}, {FS4, E}, {D4, E}, {D4, E}, {D4, E},
    {A4, Q}, {G4, E}, {FS4, Q}, {E4, E}, {D4, DH}, {R, Q},
    {D4, DQ}, {D4, DQ}, {D4, Q}, {E4, E}, {FS4, DQ},
    {FS4, Q}, {E4, E}, {FS4, Q}, {G4, E}, {A4, DH},
    {D5, E}, {D5, E}, {D5, E}, {A4, E}, {A4, E}, {A4, E},
    {FS4, E}, {FS4, E}, {FS4, E}, {D4, E}, {D4, E}, {D4, E},
    {A4, Q}, {G4, E}, {FS4, Q}, {E4, E}, {D4, DH},
};

// Ode to Joy, from Beethoven's Ninth Symphony (D major).
constexpr Note kOdeToJoy[] = {
    {FS4, Q}, {FS4, Q}, {G4, Q}, {A4, Q}, {A4, Q}, {G4, Q}, {FS4, Q}, {E4, Q},
    {D4, Q}, {D4, Q}, {E4, Q}, {FS4, Q}, {FS4, DQ}, {E4, E}, {E4, H},
    {FS4, Q}, {FS4, Q}, {G4, Q}, {A4, Q}, {A4, Q}, {G4, Q}, {FS4, Q}, {E4, Q},
    {D4, Q}, {D4, Q}, {E4, Q}, {FS4, Q}, {E4, DQ}, {D4, E}, {D4, H}, {R, E},
    {E4, Q}, {E4, Q}, {FS4, Q}, {D4, Q}, {E4, Q}, {FS4, E}, {G4, E}, {FS4, Q}, {D4, Q},
    {E4, Q}, {FS4, E}, {G4, E}, {FS4, Q}, {E4, Q}, {D4, Q}, {E4, Q}, {A3, H}, {R, E},
    {FS4, Q}, {FS4, Q}, {G4, Q}, {A4, Q}, {A4, Q}, {G4, Q}, {FS4, Q}, {E4, Q},
    {D4, Q}, {D4, Q}, {E4, Q}, {FS4, Q}, {E4, DQ}, {D4, E}, {D4, H},
};

// Frere Jacques (G major), the round sung twice through.
constexpr Note kFrereJacques[] = {
    {G4, Q}, {A4, Q}, {B4, Q}, {G4, Q}, {G4, Q}, {A4, Q}, {B4, Q}, {G4, Q},
    {B4, Q}, {C5, Q}, {D5, H}, {B4, Q}, {C5, Q}, {D5, H},
    {D5, E}, {E5, E}, {D5, E}, {C5, E}, {B4, Q}, {G4, Q},
    {D5, E}, {E5, E}, {D5, E}, {C5, E}, {B4, Q}, {G4, Q},
    {G4, Q}, {D4, Q}, {G4, H}, {G4, Q}, {D4, Q}, {G4, H}, {R, Q},
    {G4, Q}, {A4, Q}, {B4, Q}, {G4, Q}, {G4, Q}, {A4, Q}, {B4, Q}, {G4, Q},
    {B4, Q}, {C5, Q}, {D5, H}, {B4, Q}, {C5, Q}, {D5, H},
    {D5, E}, {E5, E}, {D5, E}, {C5, E}, {B4, Q}, {G4, Q},
    {D5, E}, {E5, E}, {D5, E}, {C5, E}, {B4, Q}, {G4, Q},
    {G4, Q}, {D4, Q}, {G4, H}, {G4, Q}, {D4, Q}, {G4, W},
};

// Jingle Bells, the chorus (C major), quick, four times.
constexpr Note kJingleBellsVerses[] = {
    {E4, Q}, {E4, Q}, {E4, H}, {E4, Q}, {E4, Q}, {E4, H},
    {E4, Q}, {G4, Q}, {C4, DQ}, {D4, E}, {E4, W},
    {F4, Q}, {F4, Q}, {F4, DQ}, {F4, E}, {F4, Q}, {E4, Q}, {E4, Q}, {E4, E}, {E4, E},
    {E4, Q}, {D4, Q}, {D4, Q}, {E4, Q}, {D4, H}, {G4, H},
    {E4, Q}, {E4, Q}, {E4, H}, {E4, Q}, {E4, Q}, {E4, H},
    {E4, Q}, {G4, Q}, {C4, DQ}, {D4, E}, {E4, W},
    {F4, Q}, {F4, Q}, {F4, DQ}, {F4, E}, {F4, Q}, {E4, Q}, {E4, Q}, {E4, E}, {E4, E},
    {G4, Q}, {G4, Q}, {F4, Q}, {D4, Q}, {C4, W},
};
constexpr auto kJingleBells = quick(join(kJingleBellsVerses, kBreath, kJingleBellsVerses));

// Hot Cross Buns (G major).
constexpr Note kHotCrossBuns[] = {
    {B4, Q}, {A4, Q}, {G4, DH}, {B4, Q}, {A4, Q}, {G4, DH},
    {G4, E}, {G4, E}, {G4, E}, {G4, E}, {A4, E}, {A4, E}, {A4, E}, {A4, E},
    {B4, DQ}, {A4, DQ}, {G4, W},
};

// Yankee Doodle (D major), verse and chorus twice.
constexpr Note kYankeeDoodle[] = {
    {D5, E}, {D5, E}, {E5, E}, {FS5, E}, {D5, E}, {FS5, E}, {E5, E}, {A4, E},
    {D5, E}, {D5, E}, {E5, E}, {FS5, E}, {D5, Q}, {CS5, Q},
    {D5, E}, {D5, E}, {E5, E}, {FS5, E}, {G5, E}, {FS5, E}, {E5, E}, {D5, E},
    {CS5, E}, {A4, E}, {B4, E}, {CS5, E}, {D5, Q}, {D5, Q},
    {B4, DE}, {CS5, S}, {B4, E}, {A4, E}, {B4, E}, {CS5, E}, {D5, Q},
    {A4, DE}, {B4, S}, {A4, E}, {G4, E}, {FS4, Q}, {A4, Q},
    {B4, DE}, {CS5, S}, {B4, E}, {A4, E}, {B4, E}, {CS5, E}, {D5, E}, {B4, E},
    {A4, E}, {D5, E}, {CS5, E}, {E5, E}, {D5, Q}, {D5, Q}, {R, Q},
    {D5, E}, {D5, E}, {E5, E}, {FS5, E}, {D5, E}, {FS5, E}, {E5, E}, {A4, E},
    {D5, E}, {D5, E}, {E5, E}, {FS5, E}, {D5, Q}, {CS5, Q},
    {D5, E}, {D5, E}, {E5, E}, {FS5, E}, {G5, E}, {FS5, E}, {E5, E}, {D5, E},
    {CS5, E}, {A4, E}, {B4, E}, {CS5, E}, {D5, Q}, {D5, Q},
    {B4, DE}, {CS5, S}, {B4, E}, {A4, E}, {B4, E}, {CS5, E}, {D5, Q},
    {A4, DE}, {B4, S}, {A4, E}, {G4, E}, {FS4, Q}, {A4, Q},
    {B4, DE}, {CS5, S}, {B4, E}, {A4, E}, {B4, E}, {CS5, E}, {D5, E}, {B4, E},
    {A4, E}, {D5, E}, {CS5, E}, {E5, E}, {D5, Q}, {D5, H},
};

// Pop Goes the Weasel (G major, 6/8), two verses.
constexpr Note kPopGoesTheWeasel[] = {
    {G4, Q}, {G4, E}, {A4, Q}, {A4, E}, {B4, E}, {D5, E}, {B4, E}, {G4, DQ},
    {G4, Q}, {G4, E}, {A4, Q}, {A4, E}, {B4, DQ}, {G4, DQ},
    {G4, Q}, {G4, E}, {A4, Q}, {A4, E}, {B4, E}, {D5, E}, {B4, E}, {G4, DQ},
    {D5, DQ}, {A4, Q}, {C5, E}, {B4, DQ}, {G4, DQ}, {R, Q},
    {G4, Q}, {G4, E}, {A4, Q}, {A4, E}, {B4, E}, {D5, E}, {B4, E}, {G4, DQ},
    {G4, Q}, {G4, E}, {A4, Q}, {A4, E}, {B4, DQ}, {G4, DQ},
    {G4, Q}, {G4, E}, {A4, Q}, {A4, E}, {B4, E}, {D5, E}, {B4, E}, {G4, DQ},
    {D5, DQ}, {A4, Q}, {C5, E}, {B4, DQ}, {G4, DQ},
};

// This Old Man (D major), quick, four verses.
constexpr Note kThisOldManVerses[] = {
    {A4, Q}, {FS4, Q}, {A4, H}, {A4, Q}, {FS4, Q}, {A4, H},
    {B4, Q}, {A4, Q}, {G4, Q}, {FS4, Q}, {E4, Q}, {FS4, Q}, {G4, H},
    {FS4, Q}, {G4, Q}, {A4, Q}, {D4, Q}, {D4, Q}, {D4, E}, {D4, E}, {D4, Q}, {D4, Q},
    {D4, Q}, {E4, Q}, {FS4, Q}, {G4, Q}, {A4, H}, {A4, Q}, {E4, Q},
    {E4, Q}, {G4, Q}, {FS4, Q}, {E4, Q}, {D4, H}, {R, H},
    {A4, Q}, {FS4, Q}, {A4, H}, {A4, Q}, {FS4, Q}, {A4, H},
    {B4, Q}, {A4, Q}, {G4, Q}, {FS4, Q}, {E4, Q}, {FS4, Q}, {G4, H},
    {FS4, Q}, {G4, Q}, {A4, Q}, {D4, Q}, {D4, Q}, {D4, E}, {D4, E}, {D4, Q}, {D4, Q},
    {D4, Q}, {E4, Q}, {FS4, Q}, {G4, Q}, {A4, H}, {A4, Q}, {E4, Q},
    {E4, Q}, {G4, Q}, {FS4, Q}, {E4, Q}, {D4, W},
};
constexpr auto kThisOldMan = quick(join(kThisOldManVerses, kBreath, kThisOldManVerses));

// Minuet in G, from the notebook for Anna Magdalena Bach: both halves, then the end of
// the first again and a closing cadence.
constexpr Note kMinuetInG[] = {
    {D5, Q}, {G4, E}, {A4, E}, {B4, E}, {C5, E}, {D5, Q}, {G4, Q}, {G4, Q},
    {E5, Q}, {C5, E}, {D5, E}, {E5, E}, {FS5, E}, {G5, Q}, {G4, Q}, {G4, Q},
    {C5, Q}, {D5, E}, {C5, E}, {B4, E}, {A4, E}, {B4, Q}, {C5, E}, {B4, E}, {A4, E}, {G4, E},
    {FS4, Q}, {G4, E}, {A4, E}, {B4, E}, {G4, E}, {A4, DH},
    {D5, Q}, {G4, E}, {A4, E}, {B4, E}, {C5, E}, {D5, Q}, {G4, Q}, {G4, Q},
    {E5, Q}, {C5, E}, {D5, E}, {E5, E}, {FS5, E}, {G5, Q}, {G4, Q}, {G4, Q},
    {C5, Q}, {D5, E}, {C5, E}, {B4, E}, {A4, E}, {B4, Q}, {C5, E}, {B4, E}, {A4, E}, {G4, E},
    {A4, Q}, {B4, E}, {A4, E}, {G4, E}, {FS4, E}, {G4, DH},
    {B5, Q}, {G5, E}, {A5, E}, {B5, E}, {G5, E}, {A5, Q}, {D5, E}, {E5, E}, {FS5, E}, {D5, E},
    {G5, Q}, {E5, E}, {FS5, E}, {G5, E}, {D5, E}, {CS5, Q}, {B4, E}, {CS5, E}, {A4, Q},
    {A4, E}, {B4, E}, {CS5, E}, {D5, E}, {E5, E}, {FS5, E}, {G5, Q}, {FS5, Q}, {E5, Q},
    {FS5, Q}, {A4, Q}, {CS5, Q}, {D5, DH},
    {D5, Q}, {G4, E}, {FS4, E}, {G4, Q}, {E5, Q}, {G4, E}, {FS4, E}, {G4, Q},
    {D5, Q}, {C5, Q}, {B4, Q}, {A4, E}, {G4, E}, {FS4, E}, {G4, E}, {A4, Q},
    {D4, E}, {E4, E}, {FS4, E}, {G4, E}, {A4, E}, {B4, E}, {C5, Q}, {B4, Q}, {A4, Q},
    {B4, E}, {D5, E}, {G4, Q}, {FS4, Q}, {G4, DH},
    {D5, Q}, {G4, E}, {A4, E}, {B4, E}, {C5, E}, {D5, Q}, {G4, Q}, {G4, Q},
    {E5, Q}, {C5, E}, {D5, E}, {E5, E}, {FS5, E}, {G5, Q}, {G4, Q}, {G4, Q},
    {C5, Q}, {D5, E}, {C5, E}, {B4, E}, {A4, E}, {B4, Q}, {C5, E}, {B4, E}, {A4, E}, {G4, E},
    {A4, Q}, {B4, E}, {A4, E}, {G4, E}, {FS4, E}, {G4, DH},
    {D5, DH}, {B4, DH}, {A4, DH}, {G4, DH},
};

// The Wheels on the Bus (D major), quick, four verses.
constexpr Note kWheelsOnTheBusVerses[] = {
    {A3, Q},
    {D4, Q}, {D4, E}, {D4, E}, {D4, Q}, {FS4, Q}, {A4, Q}, {FS4, Q}, {D4, H},
    {E4, Q}, {CS4, Q}, {A3, H}, {A4, Q}, {FS4, Q}, {D4, Q}, {A3, Q},
    {D4, Q}, {D4, E}, {D4, E}, {D4, Q}, {FS4, Q}, {A4, Q}, {FS4, Q}, {D4, H},
    {E4, H}, {A3, H}, {D4, DH}, {A3, Q},
    {D4, Q}, {D4, E}, {D4, E}, {D4, Q}, {FS4, Q}, {A4, Q}, {FS4, Q}, {D4, H},
    {E4, Q}, {CS4, Q}, {A3, H}, {A4, Q}, {FS4, Q}, {D4, Q}, {A3, Q},
    {D4, Q}, {D4, E}, {D4, E}, {D4, Q}, {FS4, Q}, {A4, Q}, {FS4, Q}, {D4, H},
    {E4, H}, {A3, H}, {D4, DH}, {R, Q},
};
constexpr auto kWheelsOnTheBus = quick(join(kWheelsOnTheBusVerses, kWheelsOnTheBusVerses));

// Au clair de la lune (G major).
constexpr Note kAuClairDeLaLune[] = {
    {G4, Q}, {G4, Q}, {G4, Q}, {A4, Q}, {B4, H}, {A4, H},
    {G4, Q}, {B4, Q}, {A4, Q}, {A4, Q}, {G4, W}, {R, E},
    {G4, Q}, {G4, Q}, {G4, Q}, {A4, Q}, {B4, H}, {A4, H},
    {G4, Q}, {B4, Q}, {A4, Q}, {A4, Q}, {G4, W}, {R, E},
    {A4, Q}, {A4, Q}, {A4, Q}, {A4, Q}, {E4, H}, {E4, H},
    {A4, Q}, {G4, Q}, {FS4, Q}, {E4, Q}, {D4, W}, {R, E},
    {G4, Q}, {G4, Q}, {G4, Q}, {A4, Q}, {B4, H}, {A4, H},
    {G4, Q}, {B4, Q}, {A4, Q}, {A4, Q}, {G4, W},
};

// Bingo (G major), two verses, the second with the B clapped.
constexpr Note kBingo[] = {
    {D4, Q},
    {G4, Q}, {G4, Q}, {D4, Q}, {D4, Q}, {E4, Q}, {E4, Q}, {D4, H},
    {G4, Q}, {G4, Q}, {A4, Q}, {A4, Q}, {B4, H}, {G4, Q}, {R, Q},
    {B4, E}, {B4, E}, {C5, Q}, {C5, Q}, {C5, Q},
    {A4, E}, {A4, E}, {B4, Q}, {B4, Q}, {B4, Q},
    {G4, E}, {G4, E}, {A4, Q}, {A4, Q}, {A4, Q},
    {FS4, Q}, {D4, Q}, {E4, Q}, {FS4, Q}, {G4, H}, {G4, Q}, {D4, Q},
    {G4, Q}, {G4, Q}, {D4, Q}, {D4, Q}, {E4, Q}, {E4, Q}, {D4, H},
    {G4, Q}, {G4, Q}, {A4, Q}, {A4, Q}, {B4, H}, {G4, Q}, {R, Q},
    {R, E}, {B4, E}, {C5, Q}, {C5, Q}, {C5, Q},
    {R, E}, {A4, E}, {B4, Q}, {B4, Q}, {B4, Q},
    {R, E}, {G4, E}, {A4, Q}, {A4, Q}, {A4, Q},
    {FS4, Q}, {D4, Q}, {E4, Q}, {FS4, Q}, {G4, H}, {G4, H},
};

// Fur Elise, Beethoven's bagatelle: the opening theme twice (A minor, 3/8).
constexpr Note kFurElise[] = {
    {E5, E}, {DS5, E},
    {E5, E}, {DS5, E}, {E5, E}, {B4, E}, {D5, E}, {C5, E},
    {A4, Q}, {R, E}, {C4, E}, {E4, E}, {A4, E},
    {B4, Q}, {R, E}, {E4, E}, {GS4, E}, {B4, E},
    {C5, Q}, {R, E}, {E4, E}, {E5, E}, {DS5, E},
    {E5, E}, {DS5, E}, {E5, E}, {B4, E}, {D5, E}, {C5, E},
    {A4, Q}, {R, E}, {C4, E}, {E4, E}, {A4, E},
    {B4, Q}, {R, E}, {E4, E}, {C5, E}, {B4, E},
    {A4, Q}, {R, E}, {E5, E}, {DS5, E},
    {E5, E}, {DS5, E}, {E5, E}, {B4, E}, {D5, E}, {C5, E},
    {A4, Q}, {R, E}, {C4, E}, {E4, E}, {A4, E},
    {B4, Q}, {R, E}, {E4, E}, {GS4, E}, {B4, E},
    {C5, Q}, {R, E}, {E4, E}, {E5, E}, {DS5, E},
    {E5, E}, {DS5, E}, {E5, E}, {B4, E}, {D5, E}, {C5, E},
    {A4, Q}, {R, E}, {C4, E}, {E4, E}, {A4, E},
    {B4, Q}, {R, E}, {E4, E}, {C5, E}, {B4, E},
    {A4, DH},
};

// Alle meine Entchen (G major), quick, sung twice.
constexpr Note kAlleMeineEntchenVerses[] = {
    {G4, Q}, {A4, Q}, {B4, Q}, {C5, Q}, {D5, H}, {D5, H},
    {E5, Q}, {E5, Q}, {E5, Q}, {E5, Q}, {D5, W},
    {E5, Q}, {E5, Q}, {E5, Q}, {E5, Q}, {D5, W},
    {C5, Q}, {C5, Q}, {C5, Q}, {C5, Q}, {B4, H}, {B4, H},
    {A4, Q}, {A4, Q}, {A4, Q}, {A4, Q}, {G4, W},
    {G4, Q}, {A4, Q}, {B4, Q}, {C5, Q}, {D5, H}, {D5, H},
    {E5, Q}, {E5, Q}, {E5, Q}, {E5, Q}, {D5, W},
    {E5, Q}, {E5, Q}, {E5, Q}, {E5, Q}, {D5, W},
    {C5, Q}, {C5, Q}, {C5, Q}, {C5, Q}, {B4, H}, {B4, H},
    {A4, Q}, {A4, Q}, {A4, Q}, {A4, Q}, {G4, W},
};
constexpr auto kAlleMeineEntchen = quick(join(kAlleMeineEntchenVerses));

// Haenschen klein, known in English as Lightly Row (G major).
constexpr Note kHaenschenKlein[] = {
    {D5, Q}, {B4, Q}, {B4, H}, {C5, Q}, {A4, Q}, {A4, H},
    {G4, Q}, {A4, Q}, {B4, Q}, {C5, Q}, {D5, Q}, {D5, Q}, {D5, H}, {R, E},
    {D5, Q}, {B4, Q}, {B4, H}, {C5, Q}, {A4, Q}, {A4, H},
    {G4, Q}, {B4, Q}, {D5, Q}, {D5, Q}, {G4, W}, {R, E},
    {A4, Q}, {A4, Q}, {A4, Q}, {A4, Q}, {A4, Q}, {B4, Q}, {C5, H},
    {B4, Q}, {B4, Q}, {B4, Q}, {B4, Q}, {B4, Q}, {C5, Q}, {D5, H}, {R, E},
    {D5, Q}, {B4, Q}, {B4, H}, {C5, Q}, {A4, Q}, {A4, H},
    {G4, Q}, {B4, Q}, {D5, Q}, {D5, Q}, {G4, W},
};

// When the Saints Go Marching In (G major), quick, twice.
constexpr Note kWhenTheSaintsVerses[] = {
    {G4, Q}, {B4, Q}, {C5, Q}, {D5, W}, {R, Q},
    {G4, Q}, {B4, Q}, {C5, Q}, {D5, W}, {R, Q},
    {G4, Q}, {B4, Q}, {C5, Q}, {D5, H}, {B4, H}, {G4, H}, {B4, H}, {A4, W}, {R, Q},
    {B4, Q}, {B4, Q}, {A4, Q}, {G4, DH}, {G4, Q}, {B4, H}, {D5, Q}, {D5, Q}, {C5, W},
    {B4, Q}, {C5, Q}, {D5, H}, {B4, H}, {G4, H}, {A4, H}, {G4, W}, {R, Q},
    {G4, Q}, {B4, Q}, {C5, Q}, {D5, W}, {R, Q},
    {G4, Q}, {B4, Q}, {C5, Q}, {D5, W}, {R, Q},
    {G4, Q}, {B4, Q}, {C5, Q}, {D5, H}, {B4, H}, {G4, H}, {B4, H}, {A4, W}, {R, Q},
    {B4, Q}, {B4, Q}, {A4, Q}, {G4, DH}, {G4, Q}, {B4, H}, {D5, Q}, {D5, Q}, {C5, W},
    {B4, Q}, {C5, Q}, {D5, H}, {B4, H}, {G4, H}, {A4, H}, {G4, W},
};
constexpr auto kWhenTheSaints = quick(join(kWhenTheSaintsVerses));

// From Grieg's Peer Gynt: Morning Mood (G major, 6/8), then In the Hall of the Mountain King.
constexpr Note kMorningMood[] = {
    {D5, Q}, {B4, E}, {A4, E}, {G4, E}, {A4, E},
    {B4, Q}, {D5, E}, {B4, E}, {A4, E}, {G4, E},
    {A4, E}, {B4, E}, {A4, E}, {B4, Q}, {D5, E},
    {B4, Q}, {D5, E}, {E5, Q}, {B4, E},
    {E5, Q}, {D5, E}, {B4, E}, {A4, E}, {G4, E}, {G4, DH},
    {D5, Q}, {B4, E}, {A4, E}, {G4, E}, {A4, E},
    {B4, Q}, {D5, E}, {B4, E}, {A4, E}, {G4, E},
    {A4, E}, {B4, E}, {A4, E}, {B4, Q}, {D5, E},
    {B4, Q}, {D5, E}, {E5, Q}, {B4, E},
    {E5, Q}, {D5, E}, {B4, E}, {A4, E}, {G4, E}, {G4, DH},
    {B4, DQ}, {A4, DQ}, {G4, DH}, {R, E},
    // In the Hall of the Mountain King: the theme in B minor, in D minor, then on F#.
    {B3, E}, {CS4, E}, {D4, E}, {E4, E}, {FS4, E}, {D4, E}, {FS4, E}, {R, E},
    {F4, E}, {CS4, E}, {F4, E}, {R, E}, {E4, E}, {C4, E}, {E4, E}, {R, E},
    {B3, E}, {CS4, E}, {D4, E}, {E4, E}, {FS4, E}, {D4, E}, {FS4, E}, {B4, E},
    {A4, E}, {FS4, E}, {D4, E}, {FS4, E}, {A4, Q}, {R, Q},
    {D4, E}, {E4, E}, {F4, E}, {G4, E}, {A4, E}, {F4, E}, {A4, E}, {R, E},
    {GS4, E}, {E4, E}, {GS4, E}, {R, E}, {G4, E}, {DS4, E}, {G4, E}, {R, E},
    {D4, E}, {E4, E}, {F4, E}, {G4, E}, {A4, E}, {F4, E}, {A4, E}, {D5, E},
    {C5, E}, {A4, E}, {F4, E}, {A4, E}, {C5, Q}, {R, Q},
    {FS4, E}, {GS4, E}, {AS4, E}, {B4, E}, {CS5, E}, {AS4, E}, {CS5, E}, {R, E},
    {C5, E}, {GS4, E}, {C5, E}, {R, E}, {B4, E}, {G4, E}, {B4, E}, {R, E},
    {FS4, E}, {GS4, E}, {AS4, E}, {B4, E}, {CS5, E}, {AS4, E}, {CS5, E}, {R, E},
    {E5, E}, {CS5, E}, {AS4, E}, {CS5, E}, {B4, Q}, {R, Q},
};

// Oh! Susanna (D major).
constexpr Note kOhSusanna[] = {
    {D4, E}, {E4, E},
    {FS4, Q}, {A4, Q}, {A4, DQ}, {B4, E}, {A4, Q}, {FS4, Q}, {D4, DQ}, {E4, E},
    {FS4, Q}, {FS4, Q}, {E4, Q}, {D4, Q}, {E4, DH}, {D4, E}, {E4, E},
    {FS4, Q}, {A4, Q}, {A4, DQ}, {B4, E}, {A4, Q}, {FS4, Q}, {D4, DQ}, {E4, E},
    {FS4, Q}, {FS4, Q}, {E4, Q}, {E4, Q}, {D4, DH}, {R, Q},
    {G4, H}, {G4, H}, {B4, Q}, {B4, H}, {B4, Q},
    {A4, Q}, {A4, Q}, {FS4, Q}, {D4, Q}, {E4, DH}, {D4, E}, {E4, E},
    {FS4, Q}, {A4, Q}, {A4, DQ}, {B4, E}, {A4, Q}, {FS4, Q}, {D4, DQ}, {E4, E},
    {FS4, Q}, {FS4, Q}, {E4, Q}, {E4, Q}, {D4, W},
};

// Brahms' Lullaby, to close (C major, 3/4).
constexpr Note kBrahmsLullaby[] = {
    {E4, E}, {E4, E},
    {G4, H}, {E4, E}, {E4, E}, {G4, H}, {E4, E}, {G4, E},
    {C5, Q}, {B4, DQ}, {A4, E}, {A4, Q}, {G4, Q}, {D4, E}, {E4, E},
    {F4, Q}, {D4, Q}, {D4, E}, {E4, E}, {F4, H}, {D4, E}, {F4, E},
    {B4, E}, {A4, E}, {G4, Q}, {B4, Q}, {C5, H}, {C4, E}, {C4, E},
    {C5, H}, {A4, E}, {F4, E}, {G4, H}, {E4, E}, {C4, E},
    {F4, Q}, {G4, Q}, {A4, Q}, {G4, H}, {R, E}, {E4, E}, {C4, E},
    {F4, Q}, {G4, Q}, {A4, Q}, {G4, H}, {R, E}, {C4, E}, {C4, E},
    {C5, H}, {A4, E}, {F4, E}, {G4, H}, {E4, E}, {C4, E},
    {F4, Q}, {E4, Q}, {D4, Q}, {C4, HE}, {R, H},
};

using Melody = std::span<const Note>;

// The playing order. Five melodies come twice in a row.
constexpr Melody kPlayOrder[] = {
    kSpider,
    kTwinkle, kTwinkle,
    kOldMacDonald,
    kMary, kMary,
    kLondonBridge,
    kRowYourBoat,
    kOdeToJoy, kOdeToJoy,
    kFrereJacques, kFrereJacques,
    kJingleBells,
    kHotCrossBuns, kHotCrossBuns,
    kYankeeDoodle,
    kPopGoesTheWeasel,
    kThisOldMan,
    kMinuetInG,
    kWheelsOnTheBus,
    kAuClairDeLaLune,
    kBingo,
    kFurElise,
    kAlleMeineEntchen,
    kHaenschenKlein,
    kWhenTheSaints,
    kMorningMood,
    kOhSusanna,
    kBrahmsLullaby,
};
// clang-format on

// Half-way through, after Yankee Doodle, the boundary rest is doubled.
constexpr std::size_t kLongBreakAfter = 15;

constexpr std::size_t word_count() {
    std::size_t words = 1;  // the end mark
    for (const Melody& m : kPlayOrder) words += 2 * m.size() + 2;
    return words + 2;  // the doubled rest
}

constexpr std::array<std::uint16_t, word_count()> build_table() {
    std::array<std::uint16_t, word_count()> words{};
    std::size_t at = 0;
    auto put = [&](std::uint16_t hz, std::uint16_t ms) {
        words[at++] = hz;
        words[at++] = ms;
    };
    for (std::size_t i = 0; i < std::size(kPlayOrder); ++i) {
        for (const Note& n : kPlayOrder[i]) put(n.hz, n.ms);
        put(REST_HZ, BOUNDARY_REST_MS);
        if (i == kLongBreakAfter) put(REST_HZ, BOUNDARY_REST_MS);
    }
    words[at] = 0;
    return words;
}

constexpr std::array<std::uint16_t, word_count()> kTuneWords = build_table();

}  // namespace

constinit const std::span<const std::uint16_t> TuneTable{kTuneWords};
