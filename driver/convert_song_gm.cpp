// The General MIDI rendition of a loaded song: the opening records, then
// every event of the scheduler at the output tick of its song tick, on the
// channel of its voice.
#include "driver/convert_song_gm.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/volume.h"
#include "driver/convert_song.h"
#include "driver/progress.h"
#include "midi/encoders.h"
#include "midi/gm_encoders.h"
#include "midi/gm_programs.h"
#include "midi/track_writer.h"

namespace tuneweld {

void UnknownInstruments::add(std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return;
  if (names.size() >= LIMIT) {
    more = true;
    return;
  }
  names.emplace_back(name);
}

std::vector<std::string> UnknownInstruments::warnings() const {
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    // A name is a song's bytes: anything but printable ASCII is shown by
    // its code, so no byte of it reaches the terminal as a control.
    std::string shown;
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
        shown += c;
      } else {
        static const char HEX[] = "0123456789abcdef";
        shown += "\\x";
        shown += HEX[byte >> 4];
        shown += HEX[byte & 0x0F];
      }
    }
    lines.push_back("no General MIDI program for instrument \"" + shown +
                    "\"; its voice keeps the program it had (a --gm-map file can give one)");
  }
  if (more) lines.push_back("more instruments have no General MIDI program");
  return lines;
}

std::string gm_track_name(const std::string& song_path) {
  const std::size_t slash = song_path.rfind('/');
  const std::string file_name = song_path.substr(slash == std::string::npos ? 0 : slash + 1);
  return file_name.substr(0, file_name.find('.'));
}

namespace {

// The note a voice has sounding in the file: its key and velocity, so that
// its note-off matches the note-on written, whatever the song does after.
struct Sounding {
  int16_t key = -1;  // none
  uint8_t velocity = 0;
};

// The state of one conversion: per voice, what sounds and whether its volume
// has changed yet; per channel, the last volume sent.
class GmEncoding {
 public:
  GmEncoding(const RunSettings& settings, const GmMap& map, TrackWriter& writer,
             UnknownInstruments& unknown)
      : settings_(settings), map_(map), writer_(writer), unknown_(unknown) {
    channel_volume_.fill(GM_FULL_VOLUME);
  }

  // Writes what the event becomes, the first event at `delta` and any
  // further one at 0; false when it becomes nothing.
  bool write(const ScheduledEvent& event, int32_t delta);
  // Note-offs for every note still sounding, the first at `delta`; false
  // when none sounds.
  bool silence(int32_t delta);

 private:
  // Control change 7 to `level` unless the channel has it already.
  bool send_volume(uint8_t channel, uint8_t level, int32_t delta);
  bool note_on(const ScheduledEvent& event, const GmVoice& place, int32_t delta);
  bool note_off(int voice, const GmVoice& place, int32_t delta);
  bool instrument(const GmVoice& place, const InstrumentEvent& event, int32_t delta);

  const RunSettings& settings_;
  const GmMap& map_;
  TrackWriter& writer_;
  UnknownInstruments& unknown_;
  std::array<Sounding, VOICE_COUNT> sounding_{};
  std::array<uint8_t, 16> channel_volume_{};
};

bool GmEncoding::send_volume(uint8_t channel, uint8_t level, int32_t delta) {
  if (channel_volume_[channel] == level) return false;
  channel_volume_[channel] = level;
  write_channel_volume(writer_, channel, level, delta);
  return true;
}

bool GmEncoding::note_on(const ScheduledEvent& event, const GmVoice& place, int32_t delta) {
  const int voice = event.voice;
  const SoundingNote& note = *event.note;
  // A voice plays one note at a time; the song's order ends every note
  // before the voice's next, and this keeps it so whatever the song holds.
  const bool ended = note_off(voice, place, delta);
  if (ended) delta = 0;
  Sounding& sounding = sounding_[static_cast<std::size_t>(voice)];
  if (place.role == GmVoice::Role::Melodic) {
    const uint8_t level = event.volume_changed ? volume_level(event.volume) : GM_FULL_VOLUME;
    if (send_volume(place.channel, level, delta)) delta = 0;
    sounding = {note_byte(note.note), GM_MELODIC_VELOCITY};
  } else {
    // The percussion voices share their channel, so each one's volume is
    // its notes' velocity. A note-on of velocity 0 would be a note-off:
    // a silent drum note is left out, and its note-off with it.
    const int16_t velocity = event.volume_changed ? note.velocity : GM_FULL_VOLUME;
    if (velocity <= 0) return ended;
    sounding = {place.drum_key, static_cast<uint8_t>(velocity)};
  }
  write_note_on(writer_, place.channel, SoundingNote{sounding.key, sounding.velocity}, delta);
  return true;
}

bool GmEncoding::note_off(int voice, const GmVoice& place, int32_t delta) {
  Sounding& sounding = sounding_[static_cast<std::size_t>(voice)];
  if (sounding.key < 0) return false;
  write_note_off(writer_, place.channel, SoundingNote{sounding.key, sounding.velocity}, delta);
  sounding = Sounding{};
  return true;
}

bool GmEncoding::instrument(const GmVoice& place, const InstrumentEvent& event, int32_t delta) {
  if (place.role != GmVoice::Role::Melodic) return false;
  const GmProgram program = gm_program_of(event.name(), map_);
  if (program.source == GmProgram::Source::Unknown) unknown_.add(event.name());
  if (!program.has_program()) return false;
  write_program_change(writer_, place.channel, program.program, delta);
  return true;
}

bool GmEncoding::write(const ScheduledEvent& event, int32_t delta) {
  if (!event.has_data()) return false;
  if (event.kind == EventKind::Tempo) {
    write_tempo(writer_, settings_.basic_tempo, *event.value, delta);
    return true;
  }
  const GmVoice place = gm_voice(event.voice, settings_.sound_mode);
  if (place.role == GmVoice::Role::Left) return false;
  const bool melodic = place.role == GmVoice::Role::Melodic;
  switch (event.kind) {
    case EventKind::Instrument:
      return instrument(place, *event.instrument, delta);
    case EventKind::NoteOff:
      return note_off(event.voice, place, delta);
    case EventKind::Volume:
      return melodic && send_volume(place.channel, volume_level(event.value->value()), delta);
    case EventKind::Pitch:
      if (!melodic) return false;
      write_pitch_bend(writer_, place.channel, *event.value, delta);
      return true;
    case EventKind::NoteOn:
      return note_on(event, place, delta);
    case EventKind::Tempo:
    case EventKind::End:
      break;
  }
  return false;
}

bool GmEncoding::silence(int32_t delta) {
  bool written = false;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    if (note_off(v, gm_voice(v, settings_.sound_mode), delta)) {
      written = true;
      delta = 0;
    }
  }
  return written;
}

}  // namespace

std::optional<FailureKind> convert_song_gm(const RunSettings& settings, Scheduler& scheduler, const GmMap& map,
                                           std::string_view track_name, platform::File& output,
                                           platform::Console& console, UnknownInstruments& unknown,
                                           SongStatistics* statistics) {
  if (statistics != nullptr) statistics->begin(settings);
  Progress progress(settings, console);
  TrackWriter writer(output, console, settings.verbose);
  writer.begin_track();
  write_gm_system_on(writer);
  write_track_name(writer, track_name);
  write_time_signature(writer, settings.beats_per_measure);
  const SongTracks& tracks = scheduler.tracks();
  for (int v = 0; v < VOICE_COUNT; ++v) {
    const GmVoice place = gm_voice(v, settings.sound_mode);
    if (place.role != GmVoice::Role::Melodic || tracks.voice_active[static_cast<std::size_t>(v)] == 0) continue;
    write_bend_range(writer, place.channel, settings.pitch_bend_range);
    write_channel_volume(writer, place.channel, GM_FULL_VOLUME, 0);
  }
  // Before the first tempo event a synthesizer plays at 120 beats a minute;
  // the song's own tempo holds from its start.
  const ValueEvent* first_tempo = tracks.tempo.pending();
  if (first_tempo == nullptr || first_tempo->time() != 0) write_basic_tempo(writer, settings.basic_tempo, 0);

  // Every event's output tick comes from its song tick, so rounding never
  // adds up over the song; deltas are the differences of those ticks.
  const auto output_tick = [&settings](int32_t song_tick) {
    return static_cast<int32_t>(static_cast<int64_t>(song_tick) * MIDI_DIVISION / settings.ticks_per_beat);
  };
  GmEncoding encoding(settings, map, writer, unknown);
  int32_t written_tick = 0;  // of the last event written
  int32_t event_tick = 0;    // of the last event handed out
  ScheduledEvent event;
  for (;;) {
    const EventKind kind = scheduler.next_event(event);

    progress.at(scheduler.last_time());
    if (kind == EventKind::End) {
      if (statistics != nullptr) statistics->end(scheduler);
      break;
    }

    const int32_t tick = output_tick(scheduler.last_time());
    if (statistics != nullptr) {
      const bool left_out = gm_voice(event.voice, settings.sound_mode).role == GmVoice::Role::Left;
      statistics->event(event, tick - event_tick, left_out);
    }
    event_tick = tick;
    if (encoding.write(event, tick - written_tick)) written_tick = tick;
  }

  // The song ends with its last event or with its longest note track,
  // whichever is later, so a closing rest keeps its time.
  int32_t song_end = scheduler.last_time();
  for (const VoiceCursor& voice : tracks.voices) song_end = std::max<int32_t>(song_end, voice.notes.track_length());
  const int32_t end_tick = output_tick(song_end);
  if (encoding.silence(end_tick - written_tick)) written_tick = end_tick;
  writer.finish_track(end_tick - written_tick);
  progress.close();
  return conversion_outcome(scheduler, output);
}

}  // namespace tuneweld
