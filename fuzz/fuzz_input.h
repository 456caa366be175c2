// How the fuzz targets read their one input, and how the seed generator
// writes it. Any byte string is a valid input: missing bytes read as zero.
//
// fuzz_convert:
//   byte 0      flags: bit 0 verbose trace
//   byte 1      the pitch-bend range (its low byte is all the output carries)
//   bytes 2..5  the song's size, little-endian; more than what follows means
//               all of it
//   then the song's bytes, then the bank's bytes
//
// fuzz_bank_search:
//   bytes 0..8  the sought name, as an instrument event's 9-byte field holds
//               it (ending at its first zero byte, or after 9 bytes)
//   then the bank's bytes
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_input {

inline constexpr std::size_t CONVERT_PREFIX = 6;
inline constexpr std::size_t NAME_FIELD = 9;
inline constexpr uint8_t FLAG_VERBOSE = 0x01;

struct ConvertInput {
  uint8_t flags = 0;
  uint8_t pitch_bend_range = 1;
  std::vector<uint8_t> song;
  std::vector<uint8_t> bank;
};

inline ConvertInput split_convert(const uint8_t* data, std::size_t size) {
  ConvertInput input;
  uint8_t prefix[CONVERT_PREFIX] = {};
  std::copy_n(data, std::min(size, CONVERT_PREFIX), prefix);
  input.flags = prefix[0];
  input.pitch_bend_range = prefix[1];
  const std::size_t stated = static_cast<std::size_t>(prefix[2]) | (static_cast<std::size_t>(prefix[3]) << 8) |
                             (static_cast<std::size_t>(prefix[4]) << 16) |
                             (static_cast<std::size_t>(prefix[5]) << 24);
  const std::size_t rest = size > CONVERT_PREFIX ? size - CONVERT_PREFIX : 0;
  const uint8_t* body = data + (size > CONVERT_PREFIX ? CONVERT_PREFIX : size);
  const std::size_t song_size = std::min(stated, rest);
  input.song.assign(body, body + song_size);
  input.bank.assign(body + song_size, body + rest);
  return input;
}

inline std::vector<uint8_t> join_convert(const ConvertInput& input) {
  std::vector<uint8_t> bytes = {input.flags, input.pitch_bend_range};
  const auto n = static_cast<uint32_t>(input.song.size());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(n >> shift));
  bytes.insert(bytes.end(), input.song.begin(), input.song.end());
  bytes.insert(bytes.end(), input.bank.begin(), input.bank.end());
  return bytes;
}

struct BankSearchInput {
  std::string name;
  std::vector<uint8_t> bank;
};

inline BankSearchInput split_bank_search(const uint8_t* data, std::size_t size) {
  BankSearchInput input;
  const std::size_t field = std::min(size, NAME_FIELD);
  for (std::size_t i = 0; i < field && data[i] != 0; ++i) input.name.push_back(static_cast<char>(data[i]));
  input.bank.assign(data + field, data + size);
  return input;
}

inline std::vector<uint8_t> join_bank_search(const BankSearchInput& input) {
  std::vector<uint8_t> bytes(NAME_FIELD, 0);
  std::copy_n(input.name.begin(), std::min(input.name.size(), NAME_FIELD), bytes.begin());
  bytes.insert(bytes.end(), input.bank.begin(), input.bank.end());
  return bytes;
}

}  // namespace fuzz_input
