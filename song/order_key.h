// The order keys of the event scheduler: the place of an event in playing
// order as one number, and the smallest of a row of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/records.h"

namespace tuneweld::order {

// The fields of an order key, from the lowest: the voice (4 bits), the kind
// (4 bits), the tick (16 bits).
constexpr int KIND_SHIFT = 4;
constexpr int TICK_SHIFT = 8;
constexpr uint32_t FIELD_MASK = (1u << KIND_SHIFT) - 1;
// The tick field of an event without a tick: above every real tick, which is
// at most 32767.
constexpr uint32_t NO_TICK = 0x8000;
static_assert(VOICE_COUNT <= static_cast<int>(FIELD_MASK) + 1, "a voice number fits its field");
static_assert(static_cast<uint32_t>(EventKind::NoteOn) <= FIELD_MASK, "a kind fits its field");

// A key above every real one, for the unused slot of a voice's candidates
// and the tracks of an inactive voice.
constexpr uint32_t NEVER = UINT32_MAX;

// The place of an event in playing order, as one number: the earliest tick
// first, then the lowest kind, then the lowest voice. A negative tick (no
// event, or a time a crafted song made negative) sorts after every real one,
// so such a voice answers End, which is slot 0's kind, with tick -1.
constexpr uint32_t order_key(int16_t tick, EventKind kind, int voice) {
  const uint32_t tick_field = tick < 0 ? NO_TICK : static_cast<uint32_t>(tick);
  return (tick_field << TICK_SHIFT) | (static_cast<uint32_t>(kind) << KIND_SHIFT) | static_cast<uint32_t>(voice);
}

constexpr EventKind kind_of(uint32_t key) { return static_cast<EventKind>((key >> KIND_SHIFT) & FIELD_MASK); }
constexpr int voice_of(uint32_t key) { return static_cast<int>(key & FIELD_MASK); }
constexpr int16_t tick_of(uint32_t key) {
  const uint32_t field = key >> TICK_SHIFT;
  return field >= NO_TICK ? int16_t{-1} : static_cast<int16_t>(field);
}

// The lesser of two keys, held in a general register: the empty statement
// that claims to change it keeps the compiler from comparing keys as
// vectors (a vector load of keys would wait for the store of the key just
// made) and from chaining the comparisons of least_of one after another.
[[gnu::always_inline]] inline uint32_t lesser(uint32_t a, uint32_t b) {
  uint32_t least = a < b ? a : b;
  asm("" : "+r"(least));
  return least;
}

// The smallest of the keys, compared pairwise so that the comparisons of
// one round do not wait for each other.
template <std::size_t N>
[[gnu::always_inline]] inline uint32_t least_of(const std::array<uint32_t, N>& keys) {
  static_assert(N >= 1);
  if constexpr (N == 1) {
    return keys[0];
  } else {
    // An odd key out goes on to the next round as it is.
    std::array<uint32_t, (N + 1) / 2> pairs;
    for (std::size_t i = 0; i < N / 2; ++i) pairs[i] = lesser(keys[2 * i], keys[2 * i + 1]);
    if constexpr (N % 2 != 0) pairs[N / 2] = keys[N - 1];
    return least_of(pairs);
  }
}

}  // namespace tuneweld::order
