// A strict reader of the General MIDI files the converter writes, for the
// fuzz target: it accepts only the framing and the event kinds of the
// rendition, checks the percussion channel and that every note ends, and
// gives every note start with its absolute tick.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/midi_check.h"

namespace gm_check {

inline constexpr int PERCUSSION_CHANNEL = 9;
// The keys of the percussion voices 6 to 10; the tom-tom voice (8) plays
// one of TOM_KEYS by its note's pitch instead.
inline constexpr std::array<int, 5> DRUM_KEYS = {36, 38, 0, 49, 42};
inline constexpr int TOM_VOICE = 8;
inline constexpr std::array<int, 6> TOM_KEYS = {41, 43, 45, 47, 48, 50};

// The tom of a note's pitch: bands of four pitches from 44 up to 59, all
// below 44 the lowest tom and 60 and above the highest.
inline int tom_key(int pitch) {
  if (pitch <= 43) return TOM_KEYS[0];
  if (pitch >= 60) return TOM_KEYS[5];
  return TOM_KEYS[static_cast<std::size_t>(1 + (pitch - 44) / 4)];
}

inline bool is_drum_key(int key) {
  return (key != 0 && std::find(DRUM_KEYS.begin(), DRUM_KEYS.end(), key) != DRUM_KEYS.end()) ||
         std::find(TOM_KEYS.begin(), TOM_KEYS.end(), key) != TOM_KEYS.end();
}

// The key a percussion voice writes for a note of `pitch`.
inline int drum_key(int voice, int pitch) {
  return voice == TOM_VOICE ? tom_key(pitch) : DRUM_KEYS[static_cast<std::size_t>(voice - 6)];
}

struct NoteStart {
  int channel = 0;
  int key = 0;
  int64_t tick = 0;
  bool operator==(const NoteStart&) const = default;
};

struct Reading {
  std::vector<NoteStart> starts;  // in file order
  int64_t end_tick = 0;           // the tick of End of track
};

// Empty when `file` is a format-0 file of one track that the rendition could
// have written, with melodic notes on channels up to `highest_melodic`;
// otherwise what is wrong.
inline std::string check(const std::vector<uint8_t>& file, int highest_melodic, Reading& reading) {
  if (const std::string wrong = midi_check::check_framing(file); !wrong.empty()) return wrong;

  std::size_t at = midi_check::TRACK_DATA;
  const std::size_t end = file.size();

  // Per channel and key: a note sounds.
  std::array<std::array<bool, 128>, 16> sounding{};
  int64_t tick = 0;
  std::size_t events = 0;
  bool ended = false;
  while (at < end) {
    if (ended) return "bytes after End of track";
    const std::string where = " at byte " + std::to_string(at);
    uint32_t delta = 0;
    if (!midi_check::read_var_len(file, at, delta)) return "bad delta" + where;
    tick += delta;
    if (at >= end) return "delta without an event" + where;
    const uint8_t status = file[at++];
    if (events == 0 && status != 0xF0) return "GM System On does not come first";
    if (status == 0xF0) {
      static const std::vector<uint8_t> GM_ON = {0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
      if (events != 0 || end - at < GM_ON.size() || !std::equal(GM_ON.begin(), GM_ON.end(), file.begin() + static_cast<long>(at))) {
        return "a system exclusive event other than GM System On first" + where;
      }
      at += GM_ON.size();
    } else if (status == 0xFF) {
      if (at >= end) return "meta event without a type" + where;
      const uint8_t type = file[at++];
      uint32_t size = 0;
      if (!midi_check::read_var_len(file, at, size)) return "bad meta length" + where;
      if (end - at < size) return "meta event past the end" + where;
      const uint8_t* body = file.data() + at;
      at += size;
      if (type == 0x2F) {
        if (size != 0) return "End of track with data" + where;
        ended = true;
        reading.end_tick = tick;
      } else if (type == 0x03) {
        if (events != 1) return "the track name out of place" + where;
      } else if (type == 0x58) {
        if (events != 2 || size != 4 || body[0] == 0 || body[1] != 2 || body[2] != 24 || body[3] != 8) {
          return "a time signature out of place or of other values" + where;
        }
      } else if (type == 0x51) {
        if (size != 3) return "tempo of length " + std::to_string(size) + where;
        if (((body[0] << 16) | (body[1] << 8) | body[2]) == 0) return "tempo of 0 microseconds" + where;
      } else {
        return "unexpected meta event " + std::to_string(type) + where;
      }
    } else {
      const int kind = status & 0xF0;
      const int channel = status & 0x0F;
      const std::size_t n = kind == 0xC0 ? 1 : 2;
      if (kind != 0x80 && kind != 0x90 && kind != 0xB0 && kind != 0xC0 && kind != 0xE0) {
        return "unexpected status byte " + std::to_string(status) + where;
      }
      if (end - at < n) return "event past the end" + where;
      for (std::size_t i = 0; i < n; ++i) {
        if (file[at + i] & 0x80) return "a data byte above 127" + where;
      }
      const int first = file[at];
      const int second = n == 2 ? file[at + 1] : 0;
      at += n;
      const bool percussion = channel == PERCUSSION_CHANNEL;
      if (!percussion && channel > highest_melodic) return "event on channel " + std::to_string(channel) + where;
      if (percussion && kind != 0x80 && kind != 0x90) return "an event other than a note on the percussion channel" + where;
      if (kind == 0x80 || kind == 0x90) {
        if (percussion && !is_drum_key(first)) {
          return "key " + std::to_string(first) + " on the percussion channel" + where;
        }
        bool& sounds = sounding[static_cast<std::size_t>(channel)][static_cast<std::size_t>(first)];
        if (kind == 0x90) {
          if (second == 0) return "a note-on of velocity 0" + where;
          if (sounds) return "a note started twice" + where;
          sounds = true;
          reading.starts.push_back({channel, first, tick});
        } else {
          if (!sounds) return "a note-off that ends no note" + where;
          sounds = false;
        }
      }
    }
    ++events;
  }
  if (!ended) return "no End of track";
  for (const auto& channel : sounding) {
    for (bool sounds : channel) {
      if (sounds) return "a note that never ends";
    }
  }
  return "";
}

}  // namespace gm_check
