// The voices a song's mode plays. The header's sound mode chooses between
// all eleven voices (0) and voices 0 to 8 only (any other value); the events
// of voices 9 and 10 of a nine-voice song are read but sound nowhere.
#pragma once

#include <cstdint>

#include "common/records.h"

namespace tuneweld {

inline constexpr int NINE_VOICE_COUNT = 9;

constexpr int voices_of_mode(uint8_t sound_mode) { return sound_mode == 0 ? VOICE_COUNT : NINE_VOICE_COUNT; }

// True when the mode plays `voice` (0 to 10).
constexpr bool mode_plays_voice(int voice, uint8_t sound_mode) { return voice < voices_of_mode(sound_mode); }

}  // namespace tuneweld
