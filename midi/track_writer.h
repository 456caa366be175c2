// The MIDI file writer: the framing of a Standard MIDI File of format 0 with
// one track, or of format 1 with several, and every event in a track as a
// variable-length delta followed by its bytes.
//
// Each event is put together in an array of its own (EventBytes), its delta
// in front, and handed to one private `put`, which writes it to the file,
// counts it as track data and traces it; the channel events and the
// instrument changes, nearly all of a song's bytes, are put together by
// put_in_place straight in the room the output's write buffer lends, and
// counted and traced the same way. Data of any length (a meta event's,
// a system exclusive event's, a long event's bytes) goes through the same
// put, after the array, from where it lies. begin_track writes the file's
// framing the same way with a zero track length, and finish_track writes End
// of track and then the count into the length field. No other code sees the
// count or the field. Deltas are in output ticks and never negative.
//
// The verbose trace shows, after the label an encoder prints, every
// variable-length quantity ("%2x " per byte) and the bytes of every event
// given to write_event or write_sysex ("%x " per byte), then ends the line.
// The fixed bytes and the data of the meta events (sequencer-specific and
// the others) are not shown, nor is any byte of End of track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/bytes.h"
#include "platform/console.h"
#include "platform/file.h"

namespace tuneweld {

inline constexpr int16_t MIDI_DIVISION = 420;
inline constexpr uint8_t SEQ_MANUFACTURER_ID[3] = {0x00, 0x00, 0x3F};

class TrackWriter {
 public:
  // Writes to `output`, which is open and empty; in verbose mode the trace
  // goes to `console`.
  TrackWriter(platform::File& output, platform::Console& console, bool verbose)
      : output_(output), console_(console), verbose_(verbose) {}
  TrackWriter(const TrackWriter&) = delete;
  TrackWriter& operator=(const TrackWriter&) = delete;

  // Ticks per quarter note of the file's deltas, as its header chunk says.
  int16_t division() const { return MIDI_DIVISION; }

  // The header chunk and the track chunk header with a zero length; the
  // track's bytes are counted from here on.
  void begin_track();

  // A file of several tracks (format 1) is one writer's header chunk, its
  // track count 0 until set_track_count, and then one writer a track, each
  // starting its chunk with begin_track_chunk where the file has reached,
  // and closing it with finish_track.
  void begin_file_of_tracks();
  // The track count into the header chunk that begin_file_of_tracks wrote;
  // the file stays at the position it had.
  void set_track_count(uint16_t count);
  // The track chunk header with a zero length, where the file has reached;
  // the track's bytes are counted from here on.
  void begin_track_chunk();
  // The event's bytes after the delta; both are traced.
  void write_event(std::span<const uint8_t> bytes, int32_t delta);
  // A channel event of COUNT bytes (2 or 3) given as one number, its first
  // byte the lowest: written and traced as write_event writes and traces
  // them. The encoders of the channel events, nearly every event of a song,
  // use it: the event and its delta are stored in one number, where bytes
  // stored one by one and then copied out together would make the processor
  // wait for the stores.
  template <std::size_t COUNT>
  void write_channel_event(uint32_t bytes, int32_t delta);
  // A meta event FF `type`, its length and `data`.
  void write_meta_event(uint8_t type, std::span<const uint8_t> data, int32_t delta);
  // A sequencer-specific meta event: FF 7F, the length, 00 00 3F, the record.
  void write_seq_specific(std::span<const uint8_t> record, int32_t delta);
  // The same for a record of two parts whose sizes are known when compiled,
  // `head` then `body`, copied into the event's array by copies of fixed
  // size: the instrument change's 00 01 voice and its sound parameters, a
  // large part of a large song's bytes.
  template <std::size_t HEAD, std::size_t BODY>
  void write_seq_specific(std::span<const uint8_t, HEAD> head, std::span<const uint8_t, BODY> body,
                          int32_t delta);
  // A system exclusive event: F0, the length of `data` and `data`, which
  // ends in F7. Traced like write_event's bytes, its length among them.
  void write_sysex(std::span<const uint8_t> data, int32_t delta);
  // End of track, then the track's length into its header. `delta` is 0 but
  // where events left out just before it carry their time into it.
  void finish_track(int32_t delta = 0);

  // Bytes of track data written since begin_track.
  int32_t track_byte_count() const { return track_byte_count_; }

  // A label of the verbose trace, printed in front of an event's bytes:
  // a plain text, or a format with one real number in it.
  void label(const char* text) {
    if (verbose_) console_.print("%s", text);
  }
  void label(const char* format, double value) {
    if (verbose_) console_.print(format, value);
  }

 private:
  // The largest delta takes 5 bytes.
  static constexpr std::size_t VAR_LEN_MAX_BYTES = 5;
  static constexpr uint8_t META_EVENT = 0xFF;
  static constexpr uint8_t META_SEQ_SPECIFIC = 0x7F;

  // `value` as a variable-length quantity in one number, its first byte the
  // lowest: groups of 7 bits, most significant first, bit 7 marking every
  // byte but the last. Gives the number of bytes, 1 to VAR_LEN_MAX_BYTES.
  static std::size_t var_len_word(int32_t value, uint64_t& word) {
    const auto rest = static_cast<uint32_t>(value);
    if (rest < 0x80) {  // most deltas
      word = rest;
      return 1;
    }
    std::size_t count = 2;
    while (count < VAR_LEN_MAX_BYTES && (rest >> (7 * count)) != 0) ++count;
    word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t group = count - 1 - i;
      word |= uint64_t{((rest >> (7 * group)) & 0x7F) | (group > 0 ? 0x80u : 0x00u)} << (8 * i);
    }
    return count;
  }

  // The size of an array that holds the longest delta and `after` bytes
  // after it: a whole number of 8 bytes, for the delta is stored as one.
  static constexpr std::size_t capacity_for(std::size_t after) {
    return (VAR_LEN_MAX_BYTES + after + 7) / 8 * 8;
  }

  // One event as it goes to the file: its delta, then the bytes stored
  // after it, in an array of its own; CAPACITY is the capacity_for the
  // longest event its builder stores. A builder stores from after_delta()
  // on, through the `store` functions below, and marks where it ended with
  // end_at. The place it stores at is its own variable, not a member, so
  // that the compiler need not read it back from memory after every byte
  // stored.
  template <std::size_t CAPACITY>
  class EventBytes {
   public:
    static_assert(CAPACITY % 8 == 0 && CAPACITY >= 8, "see capacity_for");

    // No delta: the file's framing.
    EventBytes() = default;
    explicit EventBytes(int32_t delta) {
      uint64_t word;
      const std::size_t delta_size = var_len_word(delta, word);
      write_le_u64(bytes_, word);  // past the delta: room that the builder fills
      delta_size_ = size_ = delta_size;
    }
    uint8_t* after_delta() { return bytes_ + delta_size_; }
    void end_at(const uint8_t* end) { size_ = static_cast<std::size_t>(end - bytes_); }

    const uint8_t (&array() const)[CAPACITY] { return bytes_; }
    std::span<const uint8_t> bytes() const { return {bytes_, size_}; }
    std::size_t delta_size() const { return delta_size_; }

   private:
    alignas(8) uint8_t bytes_[CAPACITY];
    std::size_t size_ = 0;
    std::size_t delta_size_ = 0;
  };

  // The stores of a builder: each stores at `at` and gives the place after
  // what it stored.
  static uint8_t* store(uint8_t* at, uint8_t byte) {
    *at = byte;
    return at + 1;
  }
  template <std::size_t SIZE>
  static uint8_t* store(uint8_t* at, std::span<const uint8_t, SIZE> bytes) {
    static_assert(SIZE != std::dynamic_extent, "a part of a size known when compiled");
    if constexpr (SIZE <= 8) {  // byte by byte: merged with the bytes around them into wide stores
      for (std::size_t i = 0; i < SIZE; ++i) at[i] = bytes[i];
    } else {
      std::memcpy(at, bytes.data(), SIZE);
    }
    return at + SIZE;
  }
  static uint8_t* store_quantity(uint8_t* at, int32_t value) {
    uint64_t word;
    const std::size_t count = var_len_word(value, word);
    for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
    return at + count;
  }

  // What the verbose trace shows of the bytes given to put.
  enum class Shown {
    Bytes,    // the delta, then every byte after it and the data ("%x "); the line ends
    Lengths,  // the delta and the meta event's length after FF and its type; the line ends
    Nothing,  // the file's framing, End of track
  };

  // The one way to the file: `event`, then `data`, written, counted as track
  // data and traced. Kept inline, so that the event's array goes to the
  // file by one copy of its fixed size, and the trace costs one test of
  // verbose_ when it is off.
  template <std::size_t CAPACITY>
  [[gnu::always_inline]] void put(const EventBytes<CAPACITY>& event, Shown shown,
                                  std::span<const uint8_t> data = {}) {
    const std::size_t size = event.bytes().size();
    output_.write_first(event.array(), size);
    if (!data.empty()) output_.write(data.data(), data.size());
    track_byte_count_ += static_cast<int32_t>(size + data.size());
    if (verbose_ && shown != Shown::Nothing) trace(event.bytes(), event.delta_size(), shown, data);
  }
  void trace(std::span<const uint8_t> event, std::size_t delta_size, Shown shown, std::span<const uint8_t> data);

  // The way of the events written most, the channel events and the
  // instrument changes: one event of at most CAPACITY bytes, its delta
  // first, stored straight into the room that the output's write buffer
  // lends, or, when it lends none (at the first event and after each buffer
  // that went out), into an array of its own that is then written. `build`
  // is given the place after the delta and the delta's word and size, stores
  // the event's bytes from there and answers where they end. Then counted
  // and traced as put counts and traces them.
  template <std::size_t CAPACITY, typename Build>
  [[gnu::always_inline]] void put_in_place(int32_t delta, Shown shown, Build&& build) {
    static_assert(CAPACITY % 8 == 0 && CAPACITY >= 8, "see capacity_for");
    alignas(8) uint8_t spare[CAPACITY];
    uint8_t* const room = output_.write_room<CAPACITY>();
    uint8_t* const start = room != nullptr ? room : spare;
    uint64_t word;
    const std::size_t delta_size = var_len_word(delta, word);
    const std::size_t size = static_cast<std::size_t>(build(start, word, delta_size) - start);
    if (room != nullptr) {
      output_.wrote(size);
    } else {
      output_.write(spare, size);
    }
    track_byte_count_ += static_cast<int32_t>(size);
    // The bytes stay where they were stored until the next write.
    if (verbose_) trace({start, size}, delta_size, shown, {});
  }

  // FF 7F, the length of a record of `record_size` bytes and the
  // manufacturer: the start of every sequencer-specific meta event, after
  // its delta.
  static constexpr std::size_t SEQ_START_MAX = 2 + VAR_LEN_MAX_BYTES + sizeof SEQ_MANUFACTURER_ID;
  static uint8_t* store_seq_specific_start(uint8_t* at, std::size_t record_size) {
    at = store(at, META_EVENT);
    at = store(at, META_SEQ_SPECIFIC);
    at = store_quantity(at, static_cast<int32_t>(sizeof SEQ_MANUFACTURER_ID + record_size));
    return store(at, std::span(SEQ_MANUFACTURER_ID));
  }

  platform::File& output_;
  platform::Console& console_;
  const bool verbose_;
  int32_t track_byte_count_ = 0;
  int64_t length_field_position_ = 0;
  int64_t track_count_position_ = -1;  // none: no header chunk of several tracks
};

template <std::size_t COUNT>
inline void TrackWriter::write_channel_event(uint32_t bytes, int32_t delta) {
  static_assert(COUNT == 2 || COUNT == 3, "a channel event's bytes");
  // The delta and the event in one number, stored at once.
  put_in_place<capacity_for(COUNT)>(delta, Shown::Bytes, [bytes](uint8_t* at, uint64_t word, std::size_t delta_size) {
    write_le_u64(at, word | uint64_t{bytes} << (8 * delta_size));
    return at + delta_size + COUNT;
  });
}

template <std::size_t HEAD, std::size_t BODY>
inline void TrackWriter::write_seq_specific(std::span<const uint8_t, HEAD> head, std::span<const uint8_t, BODY> body,
                                            int32_t delta) {
  constexpr std::size_t LENGTH = sizeof SEQ_MANUFACTURER_ID + HEAD + BODY;
  static_assert(LENGTH < 0x80, "a one-byte length");
  // FF 7F and the length before the rest.
  put_in_place<capacity_for(3 + LENGTH)>(delta, Shown::Lengths,
                                         [head, body](uint8_t* at, uint64_t word, std::size_t delta_size) {
                                           write_le_u64(at, word);  // past the delta: room filled next
                                           uint8_t* end = store_seq_specific_start(at + delta_size, HEAD + BODY);
                                           end = store(end, head);
                                           return store(end, body);
                                         });
}

}  // namespace tuneweld
