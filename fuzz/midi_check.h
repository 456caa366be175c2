// A strict reader of the MIDI files the converter writes, for the fuzz
// targets: it accepts only the framing and the event kinds the converter
// produces, and says what is wrong with anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture/midi_bytes.h"

namespace midi_check {

// Where the track's events begin: after the two chunk headers.
inline constexpr std::size_t TRACK_DATA = 22;

// Empty when `file` starts with the two chunk headers of a format-0 file of
// one track at 420 ticks a quarter note, and its track length counts the
// rest of the file; otherwise what is wrong.
inline std::string check_framing(const std::vector<uint8_t>& file) {
  static const std::vector<uint8_t> HEADER = fixture::concat({fixture::header_chunk(), fixture::track_start(0)});
  if (file.size() < TRACK_DATA) return "shorter than the two chunk headers";
  for (std::size_t i = 0; i < TRACK_DATA - 4; ++i) {
    if (file[i] != HEADER[i]) return "chunk headers differ at byte " + std::to_string(i);
  }
  const uint32_t length = (static_cast<uint32_t>(file[18]) << 24) | (static_cast<uint32_t>(file[19]) << 16) |
                          (static_cast<uint32_t>(file[20]) << 8) | file[21];
  if (length != file.size() - TRACK_DATA) {
    return "track length " + std::to_string(length) + " but " + std::to_string(file.size() - TRACK_DATA) +
           " track bytes";
  }
  return "";
}

// Reads the variable-length quantity at `at` into `value` and moves past
// it; false when the file ends inside it or it runs past four bytes.
inline bool read_var_len(const std::vector<uint8_t>& file, std::size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= file.size()) return false;
    const uint8_t byte = file[at++];
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

struct Expectations {
  uint8_t mode = 1;               // the mode record's value: 1 eleven voices, 0 nine
  uint8_t pitch_bend_range = 1;   // the pitch-bend-range record's value
  int highest_channel = 10;       // 8 when voices 9 and 10 are left out
  int64_t longest_time = 0;       // the sum of all deltas may not exceed this
};

struct Summary {
  std::size_t events = 0;
  int64_t total_time = 0;
};

// Empty when `file` is a format-0 file of one track that the converter could
// have written under `expected`; otherwise what is wrong.
inline std::string check(const std::vector<uint8_t>& file, const Expectations& expected,
                         Summary* summary = nullptr) {
  if (const std::string wrong = check_framing(file); !wrong.empty()) return wrong;

  std::size_t at = TRACK_DATA;
  const std::size_t end = file.size();
  auto data_bytes = [&](std::size_t n) -> bool {
    if (end - at < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (file[at + i] & 0x80) return false;
    }
    at += n;
    return true;
  };

  Summary seen;
  bool ended = false;
  while (at < end) {
    if (ended) return "bytes after End of track at " + std::to_string(at);
    const std::size_t event_start = at;
    uint32_t delta = 0;
    if (!read_var_len(file, at, delta)) return "bad delta at " + std::to_string(event_start);
    seen.total_time += delta;
    if (at >= end) return "delta without an event at " + std::to_string(event_start);
    const uint8_t status = file[at++];
    const std::string where = " at " + std::to_string(event_start);
    uint8_t type = 0;
    if (status == 0xFF) {
      if (at >= end) return "meta event without a type" + where;
      type = file[at++];
      uint32_t size = 0;
      if (!read_var_len(file, at, size)) return "bad meta length" + where;
      if (end - at < size) return "meta event past the end" + where;
      const uint8_t* body = file.data() + at;
      at += size;
      if (type == 0x2F) {
        if (size != 0) return "End of track with data" + where;
        ended = true;
      } else if (type == 0x51) {
        if (size != 3) return "tempo of length " + std::to_string(size) + where;
        const uint32_t tempo = (static_cast<uint32_t>(body[0]) << 16) | (body[1] << 8) | body[2];
        if (tempo == 0) return "tempo of 0 microseconds" + where;
      } else if (type == 0x7F) {
        if (size < 5 || body[0] != 0x00 || body[1] != 0x00 || body[2] != 0x3F || body[3] != 0x00) {
          return "sequencer-specific record without its identifier" + where;
        }
        const uint8_t record = body[4];
        if (record == 0x01) {
          if (size != 34) return "instrument record of length " + std::to_string(size) + where;
          if (body[5] > expected.highest_channel) return "instrument record for a dropped voice" + where;
        } else if (record == 0x02 || record == 0x03) {
          if (size != 6) return "settings record of length " + std::to_string(size) + where;
          if (seen.events != (record == 0x02 ? 0u : 1u)) return "settings record out of place" + where;
          if (delta != 0) return "settings record not at delta 0" + where;
          const uint8_t want = record == 0x02 ? expected.mode : expected.pitch_bend_range;
          if (body[5] != want) return "settings record value " + std::to_string(body[5]) + where;
        } else {
          return "unknown sequencer-specific record " + std::to_string(record) + where;
        }
      } else {
        return "unexpected meta event " + std::to_string(type) + where;
      }
    } else {
      const uint8_t kind = status & 0xF0;
      const int channel = status & 0x0F;
      std::size_t n = 0;
      if (kind == 0x80 || kind == 0x90 || kind == 0xE0) {
        n = 2;
      } else if (kind == 0xD0) {
        n = 1;
      } else {
        return "unexpected status byte " + std::to_string(status) + where;
      }
      if (channel > expected.highest_channel) return "event on channel " + std::to_string(channel) + where;
      if (!data_bytes(n)) return "bad data bytes" + where;
    }
    if (seen.events < 2 && !(status == 0xFF && type == 0x7F)) {
      return "the two settings records do not come first";
    }
    ++seen.events;
  }
  if (!ended) return "no End of track";
  if (seen.events < 3) return "fewer than the three fixed events";
  if (seen.total_time > expected.longest_time) {
    return "total time " + std::to_string(seen.total_time) + " exceeds " + std::to_string(expected.longest_time);
  }
  if (summary != nullptr) *summary = seen;
  return "";
}

}  // namespace midi_check
