// Counting what a song holds and what its conversion could not write.
#include "conversion/song_statistics.h"

#include "midi/encoders.h"
#include "midi/track_writer.h"

namespace tuneweld {

// Assigning a fresh object clears every count, name and slot at once, so an object can count
// several songs in turn. The path is the one member carried over, since nothing passed in here
// could restore it. The voices written, the start tempo and the silent-note rule are copied from
// the rendition, so later calls don't ask it again.
void SongStatistics::begin(const RunSettings& settings, const RenditionFacts& rendition) {
  const std::string kept_path = path;
  *this = SongStatistics();
  path = kept_path;
  begun_ = true;
  header_.ticks_per_beat = settings.ticks_per_beat;
  header_.beats_per_measure = settings.beats_per_measure;
  header_.sound_mode = settings.sound_mode;
  header_.basic_tempo = settings.basic_tempo;
  for (int v = 0; v < VOICE_COUNT; ++v) written_[static_cast<std::size_t>(v)] = rendition.placement(v).written;
  summary_ = settings.info;
  basic_tempo_ = settings.basic_tempo;
  silent_before_volume_ = rendition.silent_before_volume();
  microseconds_per_quarter_ = rendition.start_tempo().microseconds_per_quarter;
  start_bpm_ = 60e6 / static_cast<double>(microseconds_per_quarter_);
}

void SongStatistics::advance(int32_t output_delta) {
  if (output_delta == 0) return;  // as for most events: they share a tick
  output_ticks_ += output_delta;
  // A delta of MIDI_DIVISION ticks is one quarter note: at 500000 microseconds per quarter it adds
  // 0.5 seconds.
  seconds_ += static_cast<double>(output_delta) * static_cast<double>(microseconds_per_quarter_) /
              (static_cast<double>(MIDI_DIVISION) * 1e6);
}

// The caller must have checked that kept_ is below NAME_LIMIT, or the key would land past the end
// of keys_. The key is stored before the push, while size() is still the new index; the slot is
// filled after it, when size() is that index plus 1. The first name thus gets index 0 and slot
// value 1.
std::size_t SongStatistics::keep(const InstrumentEvent& change, const NameKey& key, std::size_t slot) {
  keys_[instruments_.size()] = key;
  instruments_.push_back({std::string(change.name()), true, false, 0, 0});
  slots_[slot] = static_cast<uint8_t>(instruments_.size());
  kept_ = instruments_.size();
  return kept_ - 1;
}

// An event left out still passes its delta on, so the time of the events after it stays right.
void SongStatistics::passing(const ScheduledEvent& event, int32_t output_delta, bool dropped_by_mode) {
  if (dropped_by_mode && event.has_data()) ++voices_[static_cast<std::size_t>(event.voice)].dropped_events;
  advance(output_delta);
}

void SongStatistics::tempo(const ValueEvent& change) {
  // No output time has passed before this first change, so the start tempo is never heard and must
  // stay out of the range.
  if (tempo_changes_ == 0 && output_ticks_ == 0) start_tempo_holds_ = false;
  microseconds_per_quarter_ = tempo_microseconds(change.value(), basic_tempo_);
  const double bpm = 60e6 / static_cast<double>(microseconds_per_quarter_);
  // The first change sets both bounds, as their initial 0.0 is no real tempo.
  if (tempo_changes_ == 0 || bpm < tempo_min_bpm_) tempo_min_bpm_ = bpm;
  if (tempo_changes_ == 0 || bpm > tempo_max_bpm_) tempo_max_bpm_ = bpm;
  ++tempo_changes_;
}

void SongStatistics::not_in_bank(const InstrumentEvent& change) {
  // NOT_LOOKED_UP lies beyond NAME_LIMIT and must be resolved before it can serve as an index.
  if (last_index_ == NOT_LOOKED_UP) last_index_ = index_of(change);  // NAME_LIMIT names are kept: none is added
  if (last_index_ == NAME_LIMIT) {
    ++other_not_written_;
    return;
  }
  Instrument& instrument = instruments_[last_index_];
  instrument.in_bank = false;
  ++instrument.not_written;
}

// With a start tempo of 120 and a single change to 150 later in the song, the range is 120 to 150;
// with that change at tick 0 it is 150 to 150.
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
    const int32_t taken = scheduler.volume_changes_taken(static_cast<int>(v));
    // The event path counts neither volume changes nor rests, so both stay 0 until the song has
    // ended.
    voices_[v].volume_changes = taken;
    voices_[v].rests = scheduler.rests_taken(static_cast<int>(v));
  }
}

int64_t SongStatistics::dropped_events() const {
  int64_t total = 0;
  for (const Voice& voice : voices_) total += voice.dropped_events;
  return total;
}

std::vector<std::string> SongStatistics::warnings() const {
  std::vector<std::string> lines;
  for (const Instrument& instrument : instruments_) {
    // A name that only look_up_the_rest found missing has no failed change, and so gives no
    // warning.
    if (instrument.not_written == 0) continue;
    lines.push_back("the bank lacks the instrument \"" + printable(instrument.name) + "\": " +
                    std::to_string(instrument.not_written) + " change" +
                    (instrument.not_written == 1 ? "" : "s") + " not written");
  }
  if (other_not_written_ != 0) {
    lines.push_back("the bank lacks more instruments: " + std::to_string(other_not_written_) + " other change" +
                    (other_not_written_ == 1 ? "" : "s") + " not written");
  }
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    const int64_t silent = voices_[v].silent_notes;
    // Silent notes of a voice the mode leaves out never reach the output; its events are reported
    // in the dropped total below.
    if (silent == 0 || dropped(v)) continue;
    lines.push_back("voice " + std::to_string(v) + ": " + std::to_string(silent) + " note" +
                    (silent == 1 ? " starts" : "s start") +
                    " at velocity 0, before any volume change");
  }
  if (const int64_t dropped = dropped_events(); dropped != 0) {
    lines.push_back(std::to_string(dropped) + " event" + (dropped == 1 ? "" : "s") +
                    " of voices 9 and 10 not written: the song uses nine voices");
  }
  return lines;
}

}  // namespace tuneweld
