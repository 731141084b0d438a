// The stroke face's characters beyond ASCII: every code page 437 character from 01h to
// FFh, made from the Hershey letters and strokes of our own. Accented letters are their
// base letter with the accent drawn over it (acute, grave, circumflex, diaeresis, ring,
// tilde) or under it (cedilla), capitals squeezed a little to make room; the Greek
// letters come from a Hershey Greek set; ß, £, the fractions, arrows, card suits, box
// drawing and the rest are strokes of their own, solid shapes hatched.
#pragma once

#include <span>
#include <vector>

#include "fon_writer.h"

namespace fonbuild {

// Glyphs for codes 01h-FFh in order (255 of them). `ascii` holds the face's glyphs for 20h-7Eh,
// in grid units from the cell's top left (cap line at 4, baseline at 25); `greek` the
// same span of a Greek set whose letters sit on the Latin keys (empty: the Greek letters
// are drawn from the Latin ones). Codes 20h-7Eh are `ascii` itself.
std::vector<VectorGlyph> cp437_glyphs(std::span<const VectorGlyph> ascii,
                                      std::span<const VectorGlyph> greek);

}  // namespace fonbuild
