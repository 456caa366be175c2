// The one way a song's volume becomes a MIDI data byte, shared by the note
// velocities and the volume events.
#pragma once

#include <cstdint>

namespace tuneweld {

// volume × 127 truncated toward zero, kept to 0..127; a volume that is not a
// number gives 0. The product of a single and 127 is exact in double
// precision, so no rounding of the song's value enters.
constexpr uint8_t volume_level(float volume) {
  const double product = static_cast<double>(volume) * 127.0;
  if (!(product > 0.0)) return 0;
  if (product >= 127.0) return 127;
  return static_cast<uint8_t>(product);
}

}  // namespace tuneweld
