// Little-endian decoding and big-endian encoding helpers.
//
// Song and bank files store numbers little-endian; the MIDI file stores them
// big-endian. Every multi-byte number goes through these helpers, so the code
// reads the same bytes on any host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tuneweld {

inline uint16_t read_le_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Two's complement, wrapping as the format intends (defined in C++20).
inline int16_t read_le_i16(const uint8_t* p) {
  return static_cast<int16_t>(read_le_u16(p));
}

inline uint32_t read_le_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t read_le_i32(const uint8_t* p) {
  return static_cast<int32_t>(read_le_u32(p));
}

// IEEE single precision, stored little-endian.
inline float read_le_f32(const uint8_t* p) {
  uint32_t bits = read_le_u32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void write_le_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void write_le_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Eight bytes, the lowest first, in one store where the host is itself
// little-endian.
inline void write_le_u64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

inline void write_le_f32(uint8_t* p, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  write_le_u32(p, bits);
}

inline void write_be_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace tuneweld
