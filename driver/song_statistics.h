// What a song holds and what its conversion could not write, counted as the
// conversion loop hands out the song's events and the encoders answer.
//
// The end-of-run warnings and the song summary both read these counts. The
// memory is fixed: counts per voice (11), and at most NAME_LIMIT distinct
// instrument names per song; changes to names beyond that are counted
// together as "other instruments".
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/run_settings.h"
#include "song/scheduler.h"

namespace tuneweld {

class SongStatistics {
 public:
  static constexpr std::size_t NAME_LIMIT = 64;

  struct Instrument {
    std::string name;      // the name field's bytes, up to its first zero
    bool in_bank = true;   // false once a change to it found nothing in the bank
    bool looked_up = false;  // the bank was asked for it
    int32_t changes = 0;
    int32_t not_written = 0;  // of those, the changes the bank could not give
  };

  struct Voice {
    int32_t notes = 0;
    int32_t rests = 0;
    int16_t lowest_note = 0;
    int16_t highest_note = 0;
    int32_t instrument_changes = 0;
    int32_t volume_changes = 0;  // events and volumes folded into a note
    int32_t pitch_changes = 0;
    int32_t silent_notes = 0;  // started at velocity 0 before any volume change
    int32_t dropped_events = 0;  // left out by the nine-voice mode
    std::bitset<NAME_LIMIT> instruments;  // indices into instruments()
    int32_t other_instrument_changes = 0;  // to names beyond NAME_LIMIT
  };

  // Starts counting a song as loaded; `reader` is as load_song left it.
  void begin(const Scheduler& scheduler, const RunSettings& settings);
  // True once begin was called: a conversion loop ran.
  bool begun() const { return begun_; }
  // True once end was called: the song was read to its end.
  bool ended() const { return ended_; }

  // Asks `in_bank` (a function of a name) about every instrument kept that
  // no written change looked up, as those of voices the mode leaves out.
  template <typename InBank>
  void look_up_the_rest(InBank in_bank) {
    for (Instrument& instrument : instruments_) {
      if (instrument.looked_up) continue;
      instrument.looked_up = true;
      instrument.in_bank = in_bank(instrument.name);
    }
  }

  // The song as loaded: its path and the header fields the summary shows.
  std::string path;
  const RunSettings& header() const { return header_; }

  // One event as next_event handed it out, with its own delta in output
  // ticks, and whether the conversion leaves it out because of the voice
  // mode.
  void event(const ScheduledEvent& event, int32_t output_delta, bool dropped_by_mode) {
    // Most events share the tick of the event before, and of those the
    // note-offs and the volume and pitch changes count at most a pitch
    // change: they are done here, without a call.
    if (output_delta == 0 && !dropped_by_mode) {
      if (event.kind == EventKind::NoteOff || event.kind == EventKind::Volume) return;
      if (event.kind == EventKind::Pitch) {
        if (event.value != nullptr) ++voices_[static_cast<std::size_t>(event.voice)].pitch_changes;
        return;
      }
    }
    count(event, output_delta, dropped_by_mode);
  }
  // The encoder's answer to the instrument change handed out last: whether
  // the bank held the instrument.
  void instrument_answer(bool in_bank);
  // The end of the song: the scheduler answered End.
  void end(const Scheduler& scheduler);

  const std::array<Voice, VOICE_COUNT>& voices() const { return voices_; }
  const std::vector<Instrument>& instruments() const { return instruments_; }
  int32_t other_instruments_not_written() const { return other_not_written_; }
  int32_t dropped_events() const;
  // True when the voice mode leaves `voice` out of the output.
  bool dropped(std::size_t voice) const;

  int32_t length_ticks() const { return length_ticks_; }  // in song ticks
  int64_t length_output_ticks() const { return output_ticks_; }
  double seconds() const { return seconds_; }
  int32_t tempo_changes() const { return tempo_changes_; }
  // The range of the tempi the file plays at: 120 beats per minute until the
  // first tempo event, unless that stands at the start.
  double tempo_min_bpm() const;
  double tempo_max_bpm() const;

  // The warning lines, each without its "tuneweld: warning: " prefix.
  std::vector<std::string> warnings() const;

 private:
  void count(const ScheduledEvent& event, int32_t output_delta, bool dropped_by_mode);
  void advance(int32_t output_delta);
  std::size_t index_of(const InstrumentEvent& change);  // NAME_LIMIT when not kept

  std::array<Voice, VOICE_COUNT> voices_{};
  std::array<int16_t, VOICE_COUNT> volumes_at_start_{};  // each voice's volume count after loading
  std::vector<Instrument> instruments_;
  // A name as index_of compares it: the name field's bytes up to its first
  // zero and zero after it, as a number of 8 bytes (byte 0 the lowest) and
  // the ninth byte. A name holds no zero byte, so equal keys are equal names.
  struct NameKey {
    uint64_t first = 0;
    uint8_t last = 0;
    bool operator==(const NameKey&) const = default;
  };
  std::array<NameKey, NAME_LIMIT> keys_{};  // of instruments_, index by index
  // Keeps the name of `change`, found in no slot before the free `slot`;
  // its index.
  std::size_t keep(const InstrumentEvent& change, const NameKey& key, std::size_t slot);
  // The names kept, by a hash of the key: each slot holds an index into
  // instruments_ plus 1, or 0 when free. With 64 slots a name, a name not
  // kept almost always meets a free slot at once, however often it comes.
  static constexpr std::size_t SLOT_BITS = 12;
  static constexpr std::size_t SLOT_COUNT = std::size_t{1} << SLOT_BITS;
  std::array<uint8_t, SLOT_COUNT> slots_{};
  std::size_t last_index_ = NAME_LIMIT;  // of the last instrument change handed out
  int32_t other_not_written_ = 0;
  bool nine_voices_ = false;
  bool begun_ = false;
  bool ended_ = false;
  RunSettings header_;  // only the four header fields are used

  int32_t length_ticks_ = 0;
  int64_t output_ticks_ = 0;
  double seconds_ = 0.0;
  uint32_t microseconds_per_quarter_ = 500000;  // 120 beats per minute until a tempo event
  float basic_tempo_ = 0.0f;
  int32_t tempo_changes_ = 0;
  double tempo_min_bpm_ = 0.0;  // of the tempo events
  double tempo_max_bpm_ = 0.0;
  bool start_tempo_holds_ = true;  // the 120 before the first event plays for a while
  // The General MIDI rendition plays the basic tempo until the first tempo
  // event, and every note before a voice's first volume change is heard.
  bool gm_ = false;
  double start_bpm_ = 120.0;
};

// `name` as it can be shown on a terminal: bytes below 32 and 127 as \xNN.
std::string printable_name(std::string_view name);

}  // namespace tuneweld
