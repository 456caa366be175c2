// The order keys of the event scheduler: the place of an event in playing
// order as one number, and the smallest of a row of them, kept as they
// change.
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
// vectors, where a vector load of keys would wait for the store of the key
// just made.
[[gnu::always_inline]] inline uint32_t lesser(uint32_t a, uint32_t b) {
  uint32_t least = a < b ? a : b;
  asm("" : "+r"(least));
  return least;
}

// The smallest of N keys, kept: each key at the bottom of a tree whose every
// place holds the lesser of the two places below it, so that a new key costs
// one comparison per level on its way up, log2(N), where finding the
// smallest again would cost N - 1, and the smallest is the root. The levels
// lie one after another in `places_`, the keys first and the root last.
template <std::size_t N>
class LeastTree {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "a whole tree of pairs");

 public:
  // Every key, and so every place, `key`.
  void fill(uint32_t key) { places_.fill(key); }

  [[gnu::always_inline]] void set(std::size_t index, uint32_t key) {
    std::size_t level = 0;  // where the level of `index` starts
    places_[index] = key;
#pragma GCC unroll 8
    for (std::size_t width = N; width > 1; width /= 2) {
      key = lesser(key, places_[level + (index ^ 1)]);
      level += width;
      index /= 2;
      places_[level + index] = key;
    }
  }

  uint32_t least() const { return places_[2 * N - 2]; }
  uint32_t operator[](std::size_t index) const { return places_[index]; }

 private:
  std::array<uint32_t, 2 * N - 1> places_;
};

}  // namespace tuneweld::order
