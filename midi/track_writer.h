// The MIDI file writer: the framing of a Standard MIDI File of format 0 with
// one track, and every event in it as a variable-length delta followed by
// its bytes.
//
// Every byte goes to the output through one private `put`, which writes it,
// counts it as track data and traces it, or through write_event's inline
// form of the same three steps; begin_track writes the track header
// with a zero length, and finish_track writes End of track and that count
// into the length field. No other code sees the count or the field. Deltas
// are in output ticks and never negative.
//
// The verbose trace shows, after the label an encoder prints, every
// variable-length quantity ("%2x " per byte) and the bytes of every event
// given to write_event ("%x " per byte), then ends the line. The fixed bytes
// and the data of the meta events that the writer frames itself (sequencer-
// specific and the others) are not shown, nor is any byte of End of track.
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
  // The event's bytes after the delta; both are traced.
  //
  // Nearly every event of a song takes this path, so it is kept inline and
  // cheap: an event of up to SHORT_EVENT_BYTES is put together with its
  // delta in one small array and handed to the file in one write, and the
  // trace costs one test of verbose_ when it is off. Longer events go byte
  // group by byte group through put, to the same bytes and the same trace.
  void write_event(std::span<const uint8_t> bytes, int32_t delta) {
    if (bytes.size() > SHORT_EVENT_BYTES) return write_long_event(bytes, delta);
    uint8_t event[VAR_LEN_MAX_BYTES + SHORT_EVENT_BYTES];
    const std::size_t quantity = encode_var_len(delta, event);
    if (!bytes.empty()) std::memcpy(event + quantity, bytes.data(), bytes.size());
    const std::size_t size = quantity + bytes.size();
    output_.write(event, size);
    track_byte_count_ += static_cast<int32_t>(size);
    if (verbose_) trace_event({event, quantity}, bytes);
  }
  // A channel event of COUNT bytes (2 or 3) given as one number, its first
  // byte the lowest: written and traced as write_event writes and traces
  // them. The encoders of the channel events, nearly every event of a song,
  // use it: their bytes and the delta's are put together in one number and
  // stored once, where bytes stored one by one and read back together would
  // make the processor wait for the stores.
  template <std::size_t COUNT>
  void write_channel_event(uint32_t bytes, int32_t delta) {
    static_assert(COUNT == 2 || COUNT == 3, "a channel event's bytes");
    constexpr std::size_t count = COUNT;
    uint64_t word;
    const std::size_t quantity = var_len_word(delta, word);
    word |= uint64_t{bytes} << (8 * quantity);
    const std::size_t size = quantity + count;
    output_.write_made<sizeof word>([&](uint8_t* at) {
      write_le_u64(at, word);  // one store of all 8; later bytes overwrite those past `size`
      return size;
    });
    track_byte_count_ += static_cast<int32_t>(size);
    if (verbose_) trace_word(word, quantity, count);
  }
  // A meta event FF `type`, its length and `data`.
  void write_meta_event(uint8_t type, std::span<const uint8_t> data, int32_t delta);
  // A sequencer-specific meta event: FF 7F, the length, 00 00 3F, the record.
  void write_seq_specific(std::span<const uint8_t> record, int32_t delta);
  // A meta event of SIZE bytes after its delta, FF, its type, a one-byte
  // length and its data, that `make` stores from the place it is given.
  // Written and traced as write_meta_event and write_seq_specific frame
  // theirs: of its bytes the trace shows the length.
  //
  // The instrument change, a large part of a large song's bytes, takes this
  // path: the delta and the event are stored straight into the file's write
  // buffer (File::write_made), the delta as one number and the event by the
  // encoder's own wide stores, so no byte is put together in one place and
  // copied to another, and none stored narrow is read back wide.
  template <std::size_t SIZE, class Make>
  void write_prepared_meta_event(int32_t delta, Make&& make) {
    static_assert(SIZE >= 3, "FF, the type and the length");
    uint64_t word;
    const std::size_t quantity = var_len_word(delta, word);
    const std::size_t size = quantity + SIZE;
    uint8_t length = 0;
    output_.write_made<VAR_LEN_MAX_BYTES + SIZE>([&](uint8_t* at) {
      write_le_u64(at, word);  // the event overwrites what lies past the delta
      make(at + quantity);
      if (verbose_) length = at[quantity + 2];
      return size;
    });
    track_byte_count_ += static_cast<int32_t>(size);
    if (verbose_) trace_prepared(word, quantity, length);
  }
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
  // The largest delta takes 5 bytes; every event the encoders give to
  // write_event has at most SHORT_EVENT_BYTES after it.
  static constexpr std::size_t VAR_LEN_MAX_BYTES = 5;
  static constexpr std::size_t SHORT_EVENT_BYTES = 8;

  // `value` as a variable-length quantity into `out`, the bytes of
  // var_len_word. Gives the number of bytes, 1 to VAR_LEN_MAX_BYTES.
  static std::size_t encode_var_len(int32_t value, uint8_t* out) {
    uint64_t word;
    const std::size_t count = var_len_word(value, word);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
    return count;
  }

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

  // How put shows its bytes in the verbose trace.
  enum class Trace {
    Quantity,  // "%2x ": a variable-length quantity
    Raw,       // "%x ": the bytes of an event given to write_event
    Hidden,    // not shown
  };

  void put(std::span<const uint8_t> bytes, Trace trace);
  void print_trace(std::span<const uint8_t> bytes, Trace trace);
  void write_long_event(std::span<const uint8_t> bytes, int32_t delta);
  // The trace of one event given to write_event: its delta's bytes, its
  // own bytes, the end of the line.
  void trace_event(std::span<const uint8_t> quantity, std::span<const uint8_t> bytes);
  // The same for the bytes of write_channel_event.
  void trace_word(uint64_t word, std::size_t quantity, std::size_t count);
  // The trace of write_prepared_meta_event: the delta's bytes and the
  // event's length, the end of the line.
  void trace_prepared(uint64_t word, std::size_t quantity, uint8_t length);
  void put_var_len(int32_t value, Trace trace);
  // The delta, FF `type` and the length of what follows.
  void put_meta_start(uint8_t type, int32_t length, int32_t delta);
  void end_line();

  platform::File& output_;
  platform::Console& console_;
  const bool verbose_;
  int32_t track_byte_count_ = 0;
  int64_t length_field_position_ = 0;
};

}  // namespace tuneweld
