// What a song holds and what its conversion could not write, counted as the
// conversion loop hands out the song's events and the encoders answer.
//
// The end-of-run warnings and the song summary both read these counts; a
// conversion that prints no summary counts only what the warnings read. The
// memory is fixed: counts per voice (11), and at most NAME_LIMIT distinct
// instrument names per song; changes to names beyond that are counted
// together as "other instruments".
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/name_field.h"
#include "common/records.h"
#include "common/run_settings.h"
#include "conversion/rendition.h"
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

  // A note track has no count, so the counts of notes and of what notes
  // make grow with the song file's size; the counted tracks' are bounded by
  // their 16-bit counts.
  struct Voice {
    int64_t notes = 0;
    int64_t rests = 0;
    int16_t lowest_note = 0;
    int16_t highest_note = 0;
    int32_t instrument_changes = 0;
    int32_t volume_changes = 0;  // events and volumes folded into a note
    int32_t pitch_changes = 0;
    int64_t silent_notes = 0;  // started at velocity 0 before any volume change
    int64_t dropped_events = 0;  // left out by the nine-voice mode
    std::bitset<NAME_LIMIT> instruments;  // indices into instruments()
    int32_t other_instrument_changes = 0;  // to names beyond NAME_LIMIT
    // Of those, the instruments whose changes left the voice on the General
    // MIDI program it had, and that program (0 to 127) at the first such
    // change of each.
    std::bitset<NAME_LIMIT> gm_kept;
    std::array<uint8_t, NAME_LIMIT> gm_kept_program{};
    std::bitset<128> gm_keys;  // the General MIDI drum keys its notes were written on
  };

  // Starts counting a song as loaded, for the output of `rendition`.
  // Without settings.info only what warnings() reads is counted.
  void begin(const RunSettings& settings, const RenditionFacts& rendition);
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
  //
  // This runs once per event inside the conversion loop, so it is the one
  // place where the counting is made cheap. The events of most songs share
  // the tick of the event before and come from voices the mode keeps, and
  // for them a note, a pitch change and an instrument change are counted
  // here with a few stores and no call; only time that passes, an event the
  // mode leaves out, a tempo change and a name kept for the first time are
  // called. Without a summary, what only the summary reads is not counted:
  // the time, the tempo changes, each voice's notes, note range, instrument
  // and pitch changes, and, once NAME_LIMIT names are kept, the name of each
  // instrument change, which the warnings need only when the bank lacks it
  // and instrument_answer then looks up.
  void event(const ScheduledEvent& event, int32_t output_delta, bool dropped_by_mode) {
    if ((output_delta != 0 && summary_) || dropped_by_mode) [[unlikely]] {
      passing(event, output_delta, dropped_by_mode);
    }
    Voice& voice = voices_[static_cast<std::size_t>(event.voice)];
    switch (event.kind) {
      case EventKind::NoteOn:
        if (event.note == nullptr) break;
        // A voice's velocity is 0 until its first volume change is taken.
        voice.silent_notes +=
            static_cast<int64_t>(silent_before_volume_ & (event.note->velocity == 0) & !event.volume_changed);
        if (!summary_) break;
        ++voice.notes;
        if (voice.notes == 1) voice.lowest_note = voice.highest_note = event.note->note;
        voice.lowest_note = std::min(voice.lowest_note, event.note->note);
        voice.highest_note = std::max(voice.highest_note, event.note->note);
        break;
      case EventKind::Instrument:
        if (event.instrument == nullptr) break;
        if (!summary_ && kept_ == NAME_LIMIT) {
          last_index_ = NOT_LOOKED_UP;
          break;
        }
        last_index_ = index_of(*event.instrument);
        if (!summary_) break;
        ++voice.instrument_changes;
        if (last_index_ < NAME_LIMIT) {
          voice.instruments.set(last_index_);
          ++instruments_[last_index_].changes;
        } else {
          ++voice.other_instrument_changes;
        }
        break;
      case EventKind::Pitch:
        if (event.value != nullptr && summary_) ++voice.pitch_changes;
        break;
      case EventKind::Tempo:
        if (event.value != nullptr && !dropped_by_mode && summary_) tempo(*event.value);
        break;
      case EventKind::NoteOff:
      case EventKind::Volume:
      case EventKind::End:
        break;
    }
  }
  // The encoder's answer to `change`, the instrument change handed out last:
  // whether the bank held the instrument.
  void instrument_answer(const InstrumentEvent& change, bool in_bank) {
    if (last_index_ < NAME_LIMIT) instruments_[last_index_].looked_up = true;
    if (!in_bank) [[unlikely]] not_in_bank(change);
  }
  // The General MIDI rendition's answers, for the summary: the instrument
  // change handed out last left `voice` on `program` (0 to 127), or a drum
  // note of `voice` was written on `key`.
  void program_kept(int voice, uint8_t program) {
    if (!summary_ || last_index_ >= NAME_LIMIT) return;
    Voice& counts = voices_[static_cast<std::size_t>(voice)];
    if (counts.gm_kept.test(last_index_)) return;
    counts.gm_kept.set(last_index_);
    counts.gm_kept_program[last_index_] = program;
  }
  void drum_key(int voice, uint8_t key) {
    if (summary_) voices_[static_cast<std::size_t>(voice)].gm_keys.set(key & 0x7Fu);
  }
  // The end of the song: the scheduler answered End.
  void end(const Scheduler& scheduler);

  const std::array<Voice, VOICE_COUNT>& voices() const { return voices_; }
  const std::vector<Instrument>& instruments() const { return instruments_; }
  int32_t other_instruments_not_written() const { return other_not_written_; }
  int64_t dropped_events() const;
  // True when the voice mode leaves `voice` out of the output.
  bool dropped(std::size_t voice) const { return !written_[voice]; }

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
  // The time of an event with a delta, and an event the mode leaves out;
  // before the event's own count, so that a tempo change holds from its event
  // on.
  void passing(const ScheduledEvent& event, int32_t output_delta, bool dropped_by_mode);
  // A tempo change that is written, once its delta has passed.
  void tempo(const ValueEvent& change);
  void not_in_bank(const InstrumentEvent& change);  // the bank lacked the instrument of `change`
  void advance(int32_t output_delta);
  // The index of the name of `change` in instruments_, kept now when there
  // is room; NAME_LIMIT when it is not kept.
  std::size_t index_of(const InstrumentEvent& change) {
    static_assert(NAME_LIMIT < 255 && SLOT_COUNT >= 4 * NAME_LIMIT, "slots hold an index plus 1");
    // Names are told apart as they are spelled: "Piano" is not "PIANO".
    const NameKey key = exact_field_key(change.name_field());
    const uint64_t hash = (key.first ^ key.last) * 0x9E3779B97F4A7C15ull;
    for (std::size_t slot = hash >> (64 - SLOT_BITS);; slot = (slot + 1) & (SLOT_COUNT - 1)) {
      if (slots_[slot] == 0) return kept_ < NAME_LIMIT ? keep(change, key, slot) : NAME_LIMIT;
      const std::size_t index = slots_[slot] - 1u;
      if (keys_[index] == key) return index;
    }
  }

  std::array<Voice, VOICE_COUNT> voices_{};
  std::vector<Instrument> instruments_;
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
  std::size_t kept_ = 0;  // instruments_.size(), at hand
  static constexpr std::size_t NOT_LOOKED_UP = NAME_LIMIT + 1;
  std::size_t last_index_ = NAME_LIMIT;  // of the last instrument change handed out, or NOT_LOOKED_UP
  int32_t other_not_written_ = 0;
  std::array<bool, VOICE_COUNT> written_{};  // the voices the rendition writes
  bool summary_ = false;  // settings.info: the summary reads every count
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
  // Whether a note before its voice's first volume change is silent, and the
  // tempo before the first tempo event: the rendition's.
  bool silent_before_volume_ = true;
  double start_bpm_ = 120.0;
};

}  // namespace tuneweld
