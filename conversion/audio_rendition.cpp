// The audio rendition: the General MIDI file read back event by event, each
// event handed to the synthesizer at the frame of its time.
#include "conversion/audio_rendition.h"

#include <algorithm>
#include <cmath>

#include "midi/track_writer.h"
#include "platform/standard_output.h"

namespace tuneweld {

namespace {

constexpr uint32_t START_TEMPO = 500000;  // microseconds a quarter note, before any tempo event
constexpr std::size_t TRACK_START = 14 + 8;  // the header chunk and the track chunk's header
constexpr uint8_t META_EVENT = 0xFF;
constexpr uint8_t META_TEMPO = 0x51;
constexpr uint8_t META_END_OF_TRACK = 0x2F;
constexpr uint8_t SYSTEM_EXCLUSIVE = 0xF0;
constexpr uint8_t END_OF_EXCLUSIVE = 0xF7;

// One event of the track as the synthesizer needs it.
struct TrackEvent {
  uint64_t tick = 0;  // from the track's start
  enum class Kind { Channel, Exclusive, Tempo, End, Other } kind = Kind::Other;
  const uint8_t* bytes = nullptr;  // the message; of an exclusive, without its framing bytes
  std::size_t length = 0;
  uint32_t tempo = 0;
};

// Reads the events of the one track of a file made by the track writer.
class TrackReader {
 public:
  explicit TrackReader(const std::vector<uint8_t>& file) : file_(file), at_(TRACK_START) {}

  // False at the end of the track, or at bytes that do not make an event.
  bool next(TrackEvent& event) {
    if (ended_) return false;
    uint32_t delta = 0;
    if (!number(delta)) return false;
    tick_ += delta;
    event = TrackEvent{};
    event.tick = tick_;
    if (at_ >= file_.size()) return false;
    uint8_t status = file_[at_];
    if ((status & 0x80) != 0) {
      ++at_;
    } else {
      status = running_;  // running status: the byte is the first data byte
    }
    if (status == META_EVENT) {
      if (at_ >= file_.size()) return false;
      const uint8_t type = file_[at_++];
      uint32_t length = 0;
      if (!number(length) || length > file_.size() - at_) return false;
      const uint8_t* data = file_.data() + at_;
      at_ += length;
      if (type == META_TEMPO && length == 3) {
        event.kind = TrackEvent::Kind::Tempo;
        event.tempo = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
      } else if (type == META_END_OF_TRACK) {
        event.kind = TrackEvent::Kind::End;
        ended_ = true;
      }
      return true;
    }
    if (status == SYSTEM_EXCLUSIVE || status == END_OF_EXCLUSIVE) {
      uint32_t length = 0;
      if (!number(length) || length > file_.size() - at_) return false;
      event.kind = TrackEvent::Kind::Exclusive;
      event.bytes = file_.data() + at_;
      event.length = length;
      if (length > 0 && event.bytes[length - 1] == END_OF_EXCLUSIVE) --event.length;
      at_ += length;
      return true;
    }
    if ((status & 0x80) == 0) return false;
    running_ = status;
    const uint8_t kind = status & 0xF0;
    const std::size_t data_bytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (data_bytes > file_.size() - at_) return false;
    message_[0] = status;
    std::copy_n(file_.data() + at_, data_bytes, message_ + 1);
    at_ += data_bytes;
    event.kind = TrackEvent::Kind::Channel;
    event.bytes = message_;
    event.length = 1 + data_bytes;
    return true;
  }

 private:
  // A variable-length number.
  bool number(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_ >= file_.size()) return false;
      const uint8_t byte = file_[at_++];
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  const std::vector<uint8_t>& file_;
  std::size_t at_;
  uint64_t tick_ = 0;
  uint8_t running_ = 0;
  uint8_t message_[3] = {};
  bool ended_ = false;
};

// The times of a track's ticks, in frames, through its tempo events.
class FrameClock {
 public:
  explicit FrameClock(uint32_t rate) : rate_(rate) {}

  // The frame of `tick`, which is never before the last one asked for; a
  // tempo event takes effect at its own tick.
  uint64_t frame(uint64_t tick) {
    microticks_ += static_cast<long double>(tick - tick_) * tempo_;
    tick_ = tick;
    return static_cast<uint64_t>(std::llround(microticks_ * rate_ / (1e6L * MIDI_DIVISION)));
  }
  void tempo(uint32_t microseconds_per_quarter) { tempo_ = microseconds_per_quarter; }

 private:
  uint32_t rate_;
  uint32_t tempo_ = START_TEMPO;
  uint64_t tick_ = 0;
  long double microticks_ = 0;  // microseconds times the division, to tick_
};

// The frame of the track's end: that of its End of track.
uint64_t end_frame(const std::vector<uint8_t>& file, uint32_t rate) {
  TrackReader track(file);
  FrameClock clock(rate);
  uint64_t end = 0;
  TrackEvent event;
  while (track.next(event)) {
    end = clock.frame(event.tick);
    if (event.kind == TrackEvent::Kind::Tempo) clock.tempo(event.tempo);
  }
  return end;
}

// The progress line of the audio: the seconds rendered of the song's, at
// each whole second and at the song's end.
class AudioProgress {
 public:
  AudioProgress(const RunSettings& settings, platform::Console& console, uint32_t rate, uint64_t song_frames)
      : console_(console),
        // Only on a terminal, and never among a trace or beside a file on
        // standard output.
        shown_(!settings.quiet && !settings.verbose && !settings.output_to_standard_output &&
               platform::standard_output_is_terminal()),
        rate_(rate),
        song_frames_(song_frames) {}

  void at(uint64_t frame) {
    frame = std::min(frame, song_frames_);
    const uint64_t second = frame / rate_;
    if (!shown_ || (second == shown_second_ && frame < song_frames_) || frame == shown_frame_) return;
    shown_second_ = second;
    shown_frame_ = frame;
    console_.print("\rAudio: %.1f of %.1f s   \r", static_cast<double>(frame) / rate_,
                   static_cast<double>(song_frames_) / rate_);
    console_.show();
  }

 private:
  platform::Console& console_;
  bool shown_;
  uint32_t rate_;
  uint64_t song_frames_;
  uint64_t shown_second_ = UINT64_MAX;
  uint64_t shown_frame_ = UINT64_MAX;
};

// The most frames rendered between two looks at the progress.
constexpr uint64_t PROGRESS_FRAMES = 1 << 15;

}  // namespace

namespace {

RunSettings traced_settings(const RunSettings& settings, bool traced) {
  RunSettings chosen = settings;
  chosen.verbose = settings.verbose && traced;
  return chosen;
}

}  // namespace

AudioRendition::AudioRendition(const RenditionContext& context, bool traced)
    : settings_(traced_settings(context.settings, traced)),
      midi_file_(platform::File::in_memory(midi_)),
      console_(context.console),
      audio_(context.audio),
      gm_(RenditionContext{settings_, context.bank, context.map,
                           context.song_path, midi_file_, context.console, nullptr}) {}

void AudioRendition::finish(const Scheduler& scheduler, int32_t delta) {
  gm_.finish(scheduler, delta);
  midi_file_.flush();
  // A song that fails partway gives no audio.
  if (audio_ == nullptr || scheduler.read_failed()) return;
  render();
}

void AudioRendition::fail(int error, const std::string& reason) {
  audio_->failed = true;
  audio_->error = error > 0 ? error : 0;
  audio_->reason = reason;
}

void AudioRendition::render() {
  AudioSynth& synth = audio_->synth;
  const uint32_t rate = synth.rate();
  const uint64_t song_frames = end_frame(midi_, rate);
  AudioProgress progress(settings_, console_, rate, song_frames);
  std::string reason;
  if (const int failed = synth.begin(audio_->descriptor, audio_->format, reason)) return fail(failed, reason);

  TrackReader track(midi_);
  FrameClock clock(rate);
  uint64_t rendered = 0;
  // Renders up to `frame`, a piece at a time for the progress line.
  const auto render_to = [&](uint64_t frame) {
    while (rendered < frame) {
      const uint64_t piece = std::min(frame - rendered, PROGRESS_FRAMES);
      if (const int failed = synth.render(piece, reason)) {
        fail(failed, reason);
        return false;
      }
      rendered += piece;
      progress.at(rendered);
    }
    return true;
  };
  TrackEvent event;
  while (track.next(event)) {
    if (!render_to(clock.frame(event.tick))) return;
    switch (event.kind) {
      case TrackEvent::Kind::Channel:
      case TrackEvent::Kind::Exclusive:
        synth.message(event.bytes, event.length);
        break;
      case TrackEvent::Kind::Tempo:
        clock.tempo(event.tempo);
        break;
      case TrackEvent::Kind::End:
      case TrackEvent::Kind::Other:
        break;
    }
  }

  // The release of the last notes, in windows of a tenth of a second.
  const uint64_t window = std::max<uint64_t>(1, static_cast<uint64_t>(rate * RELEASE_WINDOW_SECONDS));
  const uint64_t most = static_cast<uint64_t>(rate * MOST_RELEASE_SECONDS);
  uint64_t released = 0;
  if (const int failed = synth.release(window, most, RELEASE_FLOOR, released, reason)) return fail(failed, reason);
  progress.at(rendered + released);
  if (const int failed = synth.end(reason)) return fail(failed, reason);
}

}  // namespace tuneweld
