// Counting what a song holds and what its conversion could not write.
#include "driver/song_statistics.h"

#include "common/bytes.h"
#include "midi/encoders.h"
#include "midi/track_writer.h"

namespace tuneweld {

// Everything but `path` goes back to its default, so one object can count song after song. Call it
// after loading and before the first event is taken, because `end` measures the volume changes
// against the counts stored here.
void SongStatistics::begin(const Scheduler& scheduler, const RunSettings& settings) {
  const std::string kept_path = path;
  *this = SongStatistics();
  path = kept_path;
  begun_ = true;
  header_.ticks_per_beat = settings.ticks_per_beat;
  header_.beats_per_measure = settings.beats_per_measure;
  header_.sound_mode = settings.sound_mode;
  header_.basic_tempo = settings.basic_tempo;
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) volumes_at_start_[v] = scheduler.tracks().voices[v].volume.count();
  nine_voices_ = settings.sound_mode != 0;
  basic_tempo_ = settings.basic_tempo;
  gm_ = settings.gm;
  if (gm_) {
    // Only the General MIDI rendition replaces the default start of 500000 microseconds (120 beats
    // per minute). The rate is worked back from whole microseconds: 625000 would give 60e6 /
    // 625000 = 96.
    microseconds_per_quarter_ = tempo_microseconds(1.0f, basic_tempo_);
    start_bpm_ = 60e6 / static_cast<double>(microseconds_per_quarter_);
  }
}

// Charges the ticks at the tempo in force now, so a tempo event must call this before it sets its
// own. MIDI_DIVISION ticks at 500000 microseconds add half a second.
void SongStatistics::advance(int32_t output_delta) {
  if (output_delta == 0) return;  // as for most events: they share a tick
  output_ticks_ += output_delta;
  seconds_ += static_cast<double>(output_delta) * static_cast<double>(microseconds_per_quarter_) /
              (static_cast<double>(MIDI_DIVISION) * 1e6);
}

std::size_t SongStatistics::index_of(const InstrumentEvent& change) {
  // At most 64 of the 4096 slots are ever taken, so the probing below always reaches a free slot
  // and ends.
  static_assert(NAME_LIMIT < 255 && SLOT_COUNT >= 4 * NAME_LIMIT, "slots hold an index plus 1");
  // Once per change, so without a loop over the name: the lowest byte of
  // `zeros` with its high bit set marks the first zero byte of the first 8
  // (higher ones may be false), and `kept` covers the bytes below it, or all
  // 8 and the ninth when there is none.
  const uint8_t* field = change.bytes + 2;
  const uint64_t bytes = read_le_u32(field) | uint64_t{read_le_u32(field + 4)} << 32;
  const uint64_t zeros = (bytes - 0x0101010101010101ull) & ~bytes & 0x8080808080808080ull;
  // For "AB" and a zero, the lowest mark is bit 23; shifted down by 7 and less 1 it gives 0xFFFF,
  // the two name bytes. With no mark, 0 - 1 sets all 64 bits, so the top byte of `kept` lets the
  // ninth byte through.
  const uint64_t kept = ((zeros & (~zeros + 1)) >> 7) - 1;
  const NameKey key{bytes & kept, static_cast<uint8_t>(field[8] & (kept >> 56))};

  // The best mixed bits of the product are the high ones, so the slot comes from the top 12. A
  // collision costs only another probe, as the whole key is compared.
  const uint64_t hash = (key.first ^ key.last) * 0x9E3779B97F4A7C15ull;
  for (std::size_t slot = hash >> (64 - SLOT_BITS);; slot = (slot + 1) & (SLOT_COUNT - 1)) {
    // Names are never removed, so a free slot proves this one is not kept. Once 64 are, a new name
    // leaves the table unchanged.
    if (slots_[slot] == 0) return instruments_.size() < NAME_LIMIT ? keep(change, key, slot) : NAME_LIMIT;
    const std::size_t index = slots_[slot] - 1u;
    if (keys_[index] == key) return index;
  }
}

// The caller has checked that there is room. The key goes in at the old size, and the slot is set
// after the push, when the size equals the index plus 1.
std::size_t SongStatistics::keep(const InstrumentEvent& change, const NameKey& key, std::size_t slot) {
  keys_[instruments_.size()] = key;
  instruments_.push_back({std::string(change.name()), true, false, 0, 0});
  slots_[slot] = static_cast<uint8_t>(instruments_.size());
  return instruments_.size() - 1;
}

void SongStatistics::count(const ScheduledEvent& event, int32_t output_delta, bool dropped_by_mode) {
  const auto v = static_cast<std::size_t>(event.voice);
  Voice& voice = voices_[v];
  // An event left out is still counted below by its kind, so the voice's notes and instruments
  // include what is not written.
  if (dropped_by_mode && event.has_data()) ++voice.dropped_events;
  switch (event.kind) {
    case EventKind::NoteOn:
      if (event.note == nullptr) break;
      // The first note sets both bounds, since the initial 0 is no real note; `notes` must
      // therefore be raised only afterwards.
      if (voice.notes == 0 || event.note->note < voice.lowest_note) voice.lowest_note = event.note->note;
      if (voice.notes == 0 || event.note->note > voice.highest_note) voice.highest_note = event.note->note;
      ++voice.notes;
      // A voice's velocity is 0 until its first volume change is taken.
      if (!gm_ && event.note->velocity == 0 && !event.volume_changed) {
        ++voice.silent_notes;
      }
      break;
    case EventKind::Instrument:
      if (event.instrument == nullptr) break;
      ++voice.instrument_changes;
      // Remembered for `instrument_answer`, which is given no name and must be called before the
      // next instrument change is counted.
      last_index_ = index_of(*event.instrument);
      if (const std::size_t index = last_index_; index < NAME_LIMIT) {
        voice.instruments.set(index);
        ++instruments_[index].changes;
      } else {
        ++voice.other_instrument_changes;
      }
      break;
    case EventKind::Pitch:
      if (event.value != nullptr) ++voice.pitch_changes;
      break;
    case EventKind::Tempo:
      if (event.value == nullptr || dropped_by_mode) break;
      // The new tempo holds from this event on.
      advance(output_delta);
      // The delta is already spent at the old tempo; without this the call at the end would add it
      // again at the new one.
      output_delta = 0;
      // A first tempo event at tick 0 means the start tempo never plays, so it must stay out of
      // the range.
      if (tempo_changes_ == 0 && output_ticks_ == 0) start_tempo_holds_ = false;
      microseconds_per_quarter_ = tempo_microseconds(event.value->value(), basic_tempo_);
      {
        const double bpm = 60e6 / static_cast<double>(microseconds_per_quarter_);
        if (tempo_changes_ == 0 || bpm < tempo_min_bpm_) tempo_min_bpm_ = bpm;
        if (tempo_changes_ == 0 || bpm > tempo_max_bpm_) tempo_max_bpm_ = bpm;
      }
      ++tempo_changes_;
      break;
    case EventKind::NoteOff:
    case EventKind::Volume:
    case EventKind::End:
      break;
  }
  advance(output_delta);
}

void SongStatistics::instrument_answer(bool in_bank) {
  const std::size_t index = last_index_;
  // Names beyond the limit have no entry, so their failures share one total.
  if (index == NAME_LIMIT) {
    if (!in_bank) ++other_not_written_;
    return;
  }
  Instrument& instrument = instruments_[index];
  instrument.looked_up = true;
  if (!in_bank) {
    // Never set back by a later success; `looked_up` keeps `look_up_the_rest` from asking again.
    instrument.in_bank = false;
    ++instrument.not_written;
  }
}

// With a start at 120 and one later event at 140, the range is 120 to 140; with that event at tick
// 0, both ends are 140.
double SongStatistics::tempo_min_bpm() const {
  if (tempo_changes_ == 0) return start_bpm_;
  return start_tempo_holds_ && tempo_min_bpm_ > start_bpm_ ? start_bpm_ : tempo_min_bpm_;
}

double SongStatistics::tempo_max_bpm() const {
  if (tempo_changes_ == 0) return start_bpm_;
  return start_tempo_holds_ && tempo_max_bpm_ < start_bpm_ ? start_bpm_ : tempo_max_bpm_;
}

void SongStatistics::end(const Scheduler& scheduler) {
  ended_ = true;
  length_ticks_ = scheduler.last_time();
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    // Volume changes folded into a note are no events of their own; the
    // stream's count tells every change taken.
    const int32_t taken = static_cast<int32_t>(volumes_at_start_[v]) - scheduler.tracks().voices[v].volume.count();
    voices_[v].volume_changes = taken;
    voices_[v].rests = scheduler.rests_taken(static_cast<int>(v));
  }
}

bool SongStatistics::dropped(std::size_t voice) const { return nine_voices_ && voice > 8; }

int32_t SongStatistics::dropped_events() const {
  int32_t total = 0;
  for (const Voice& voice : voices_) total += voice.dropped_events;
  return total;
}

std::vector<std::string> SongStatistics::warnings() const {
  std::vector<std::string> lines;
  for (const Instrument& instrument : instruments_) {
    if (instrument.not_written == 0) continue;
    lines.push_back("the bank lacks the instrument " + printable_name(instrument.name) + ": " +
                    std::to_string(instrument.not_written) + " change" +
                    (instrument.not_written == 1 ? "" : "s") + " not written");
  }
  if (other_not_written_ != 0) {
    lines.push_back("the bank lacks more instruments: " + std::to_string(other_not_written_) + " other change" +
                    (other_not_written_ == 1 ? "" : "s") + " not written");
  }
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    const int32_t silent = voices_[v].silent_notes;
    // Notes of a voice left out are not written, so their velocity deserves no warning.
    if (silent == 0 || dropped(v)) continue;
    lines.push_back("voice " + std::to_string(v) + ": " + std::to_string(silent) + " note" +
                    (silent == 1 ? " starts" : "s start") +
                    " at velocity 0, before any volume change");
  }
  if (const int32_t dropped = dropped_events(); dropped != 0) {
    lines.push_back(std::to_string(dropped) + " event" + (dropped == 1 ? "" : "s") +
                    " of voices 9 and 10 not written: the song uses nine voices");
  }
  return lines;
}

std::string printable_name(std::string_view name) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string shown;
  for (const char c : name) {
    // Where char is signed, bytes from 128 up would be negative and pass for control bytes; as
    // unsigned they are shown unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown += "\\x";
      // Two hex digits, high half first: byte 27 becomes \x1b.
      shown += DIGITS[byte >> 4];
      shown += DIGITS[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tuneweld
