// The General MIDI rendition of one track per voice: which run writes which
// track, and what goes into each.
#include "conversion/gm_tracks_rendition.h"

#include <array>
#include <bit>

#include "platform/standard_output.h"

namespace tuneweld {

namespace {

// The drums of the percussion voices 6 to 10 of the eleven-voice mode, in
// the order gm_voice places them.
constexpr int FIRST_PERCUSSION_VOICE = 6;
constexpr std::array<std::string_view, VOICE_COUNT - FIRST_PERCUSSION_VOICE> DRUM_NAMES = {
    "Bass drum", "Snare drum", "Tom-tom", "Cymbal", "Hi-hat",
};

// The name of a voice's first instrument event, or nothing when it has none.
std::string_view first_instrument(const SongTracks& tracks, int voice) {
  const InstrumentEvent* first = tracks.voices[static_cast<std::size_t>(voice)].instrument.pending();
  return first != nullptr ? first->name() : std::string_view();
}

RunSettings without_trace(const RunSettings& settings) {
  RunSettings untraced = settings;
  untraced.verbose = false;
  return untraced;
}

}  // namespace

std::string gm_voice_track_name(int voice, const VoicePlacement& place, std::string_view first_instrument) {
  std::string name = "Voice " + std::to_string(voice);
  std::string_view after = first_instrument;
  if (place.drums && voice >= FIRST_PERCUSSION_VOICE && voice < VOICE_COUNT) {
    after = DRUM_NAMES[static_cast<std::size_t>(voice - FIRST_PERCUSSION_VOICE)];
  }
  if (!after.empty()) name.append(": ").append(after);
  return name;
}

GmTracksRendition::GmTracksRendition(const RenditionContext& context)
    : FactsOfHeld(whole_),
      context_(context),
      untraced_(without_trace(context.settings)),
      // Not open when the null device is missing: its writes then fail, and
      // keep nothing all the same.
      discarded_(platform::discarding_file()),
      whole_(RenditionContext{untraced_, context.bank, context.map, context.song_path, discarded_, context.console}),
      file_(context.output, context.console, context.settings.verbose) {}

void GmTracksRendition::begin(const SongTracks& tracks) {
  track_.emplace(context_);
  if (voice_ < 0) {
    file_.begin_file_of_tracks();
    track_->begin_conductor(tracks);
    whole_.begin(tracks);
    for (int v = 0; v < VOICE_COUNT; ++v) {
      if (whole_.sets_up(v, tracks)) writing_voices_ |= static_cast<uint16_t>(1u << v);
    }
    return;
  }
  const std::string name = gm_voice_track_name(voice_, whole_.placement(voice_), first_instrument(tracks, voice_));
  track_->begin_voice_track(tracks, name, set_ups_of(voice_, tracks));
}

uint16_t GmTracksRendition::set_ups_of(int voice, const SongTracks& tracks) const {
  uint16_t voices = 0;
  for (int u = 0; u < VOICE_COUNT; ++u) {
    if (!whole_.sets_up(u, tracks)) continue;
    const uint8_t channel = whole_.placement(u).channel;
    for (int first = 0; first < VOICE_COUNT; ++first) {
      if ((writing_voices_ >> first & 1u) == 0 || whole_.placement(first).channel != channel) continue;
      if (first == voice) voices |= static_cast<uint16_t>(1u << u);
      break;
    }
  }
  return voices;
}

bool GmTracksRendition::write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics) {
  const bool tempo = event.kind == EventKind::Tempo;
  if (voice_ < 0) {
    if (tempo) return track_->write(event, delta, statistics);
    if (whole_.write(event, delta, statistics)) writing_voices_ |= static_cast<uint16_t>(1u << event.voice);
    return false;
  }
  if (tempo || event.voice != voice_) return false;
  return track_->write(event, delta, statistics);
}

void GmTracksRendition::finish(const Scheduler& scheduler, int32_t delta) {
  track_->finish(scheduler, delta);
  if (voice_ < 0) file_.set_track_count(static_cast<uint16_t>(1 + std::popcount(writing_voices_)));
}

bool GmTracksRendition::next_track() {
  for (int v = voice_ + 1; v < VOICE_COUNT; ++v) {
    if ((writing_voices_ >> v & 1u) != 0) {
      voice_ = v;
      return true;
    }
  }
  return false;
}

}  // namespace tuneweld
