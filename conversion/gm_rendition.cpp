// The General MIDI rendition of a loaded song: the opening records, then
// every event of the scheduler at the output tick of its song tick, on the
// channel of its voice.
#include "conversion/gm_rendition.h"

#include <algorithm>

#include "common/voice_mode.h"
#include "common/volume.h"
#include "midi/encoders.h"

namespace tuneweld {

namespace {

// The song's first melodic voices in the eleven-voice mode; the voices after
// them are the percussion voices.
constexpr int ELEVEN_VOICE_MELODIC = 6;
// The General MIDI keys of the percussion voices 6 to 10: bass drum 1, snare
// drum 1, low tom, crash cymbal 1 and closed hi-hat.
constexpr uint8_t DRUM_KEYS[VOICE_COUNT - ELEVEN_VOICE_MELODIC] = {36, 38, 45, 49, 42};

}  // namespace

GmVoice gm_voice(int voice, uint8_t sound_mode) {
  GmVoice place;
  if (voice < 0 || voice >= VOICE_COUNT || !mode_plays_voice(voice, sound_mode)) return place;
  if (sound_mode != 0 || voice < ELEVEN_VOICE_MELODIC) {
    return {GmVoice::Role::Melodic, static_cast<uint8_t>(voice), 0};
  }
  return {GmVoice::Role::Percussion, GM_PERCUSSION_CHANNEL, DRUM_KEYS[voice - ELEVEN_VOICE_MELODIC]};
}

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
    lines.push_back("no General MIDI program for instrument \"" + printable(name) +
                    "\"; its voice keeps the program it had (a --gm-map file can give one)");
  }
  if (more) lines.push_back("more instruments have no General MIDI program");
  return lines;
}

std::string gm_track_name(std::string_view song_path) {
  const std::size_t slash = song_path.rfind('/');
  const std::string_view file_name = song_path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(file_name.substr(0, file_name.find('.')));
}

GmRendition::GmRendition(const RenditionContext& context)
    : writer_(context.output, context.console, context.settings.verbose),
      settings_(context.settings),
      map_(context.map),
      track_name_(gm_track_name(context.song_path)) {
  for (int v = 0; v < VOICE_COUNT; ++v) places_[static_cast<std::size_t>(v)] = gm_voice(v, settings_.sound_mode);
  channel_volume_.fill(GM_FULL_VOLUME);
}

void GmRendition::begin(const SongTracks& tracks) {
  writer_.begin_track();
  write_song_opening();
  for (int v = 0; v < VOICE_COUNT; ++v) set_up(v, tracks);
  write_opening_tempo(tracks);
}

void GmRendition::begin_conductor(const SongTracks& tracks) {
  writer_.begin_track_chunk();
  write_song_opening();
  write_opening_tempo(tracks);
}

void GmRendition::begin_voice_track(const SongTracks& tracks, std::string_view name, uint16_t set_up_voices) {
  writer_.begin_track_chunk();
  write_track_name(writer_, name);
  for (int v = 0; v < VOICE_COUNT; ++v) {
    if ((set_up_voices >> v & 1u) != 0) set_up(v, tracks);
  }
}

bool GmRendition::sets_up(int voice, const SongTracks& tracks) const {
  const auto v = static_cast<std::size_t>(voice);
  return places_[v].role == GmVoice::Role::Melodic && tracks.voice_active[v] != 0;
}

void GmRendition::write_song_opening() {
  write_gm_system_on(writer_);
  write_track_name(writer_, track_name_);
  write_time_signature(writer_, settings_.beats_per_measure);
}

void GmRendition::set_up(int voice, const SongTracks& tracks) {
  if (!sets_up(voice, tracks)) return;
  const uint8_t channel = places_[static_cast<std::size_t>(voice)].channel;
  write_bend_range(writer_, channel, settings_.pitch_bend_range);
  write_channel_volume(writer_, channel, GM_FULL_VOLUME, 0);
}

void GmRendition::write_opening_tempo(const SongTracks& tracks) {
  // Before the first tempo event a synthesizer plays at 120 beats a minute;
  // the song's own tempo holds from its start.
  const ValueEvent* first_tempo = tracks.tempo.pending();
  if (first_tempo == nullptr || first_tempo->time() != 0) write_basic_tempo(writer_, settings_.basic_tempo, 0);
}

bool GmRendition::send_volume(uint8_t channel, uint8_t level, int32_t delta) {
  if (channel_volume_[channel] == level) return false;
  channel_volume_[channel] = level;
  write_channel_volume(writer_, channel, level, delta);
  return true;
}

bool GmRendition::note_on(const ScheduledEvent& event, const GmVoice& place, int32_t delta) {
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

bool GmRendition::note_off(int voice, const GmVoice& place, int32_t delta) {
  Sounding& sounding = sounding_[static_cast<std::size_t>(voice)];
  if (sounding.key < 0) return false;
  write_note_off(writer_, place.channel, SoundingNote{sounding.key, sounding.velocity}, delta);
  sounding = Sounding{};
  return true;
}

bool GmRendition::instrument(const GmVoice& place, const InstrumentEvent& event, int32_t delta) {
  if (place.role != GmVoice::Role::Melodic) return false;
  const GmProgram program = *program_of(event.name());
  if (program.source == GmProgram::Source::Unknown) unknown_.add(event.name());
  if (!program.has_program()) return false;
  write_program_change(writer_, place.channel, program.program, delta);
  return true;
}

bool GmRendition::write(const ScheduledEvent& event, int32_t delta, SongStatistics&) {
  if (event.kind == EventKind::Tempo) {
    write_tempo(writer_, settings_.basic_tempo, *event.value, delta);
    return true;
  }
  const GmVoice& place = places_[static_cast<std::size_t>(event.voice)];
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

void GmRendition::finish(const Scheduler& scheduler, int32_t delta) {
  int32_t song_end = scheduler.last_time();
  for (const VoiceCursor& voice : scheduler.tracks().voices) {
    song_end = std::max<int32_t>(song_end, voice.notes.track_length());
  }
  // `delta` reaches the last event handed out; the end may lie past it.
  delta += output_tick(song_end) - event_tick_;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    if (note_off(v, places_[static_cast<std::size_t>(v)], delta)) delta = 0;
  }
  writer_.finish_track(delta);
}

VoicePlacement GmRendition::placement(int voice) const {
  const GmVoice& place = places_[static_cast<std::size_t>(voice)];
  return {place.role != GmVoice::Role::Left, place.channel, place.role == GmVoice::Role::Percussion, place.drum_key};
}

// The basic tempo plays from the start of the file.
StartTempo GmRendition::start_tempo() const { return {tempo_microseconds(1.0f, settings_.basic_tempo), true}; }

// The one place where the rendition chooses a program: for its program
// changes and for the summary alike.
std::optional<GmProgram> GmRendition::program_of(std::string_view instrument_name) const {
  return gm_program_of(instrument_name, map_);
}

}  // namespace tuneweld
