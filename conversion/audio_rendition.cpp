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

// The bytes of the General MIDI file, read from its temporary file through
// a window of fixed size, so that the memory stays the same for a song of
// any length. The track reads forward, and an event's bytes are few.
class TrackBytes {
 public:
  static constexpr std::size_t WINDOW = 64 * 1024;

  TrackBytes(platform::File& file, uint64_t size) : file_(file), size_(size), window_(WINDOW) {}

  uint64_t size() const { return size_; }
  // The byte at `at`, which is below size().
  uint8_t operator[](uint64_t at) { return *span(at, 1); }
  // The `length` bytes from `at`, all below size() and at most WINDOW; null
  // when they cannot be read.
  const uint8_t* span(uint64_t at, std::size_t length) {
    if (at < start_ || at + length > start_ + held_) {
      held_ = 0;
      start_ = at;
      const uint64_t wanted = std::min<uint64_t>(WINDOW, size_ - at);
      if (!file_.seek(static_cast<int64_t>(at))) return nullptr;
      while (held_ < wanted) {
        const long n = file_.read(window_.data() + held_, static_cast<std::size_t>(wanted - held_));
        if (n <= 0) break;
        held_ += static_cast<std::size_t>(n);
      }
      if (length > held_) return nullptr;
    }
    return window_.data() + (at - start_);
  }

 private:
  platform::File& file_;
  uint64_t size_;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
  std::size_t held_ = 0;
};

// Reads the events of the one track of a file made by the track writer.
class TrackReader {
 public:
  explicit TrackReader(TrackBytes& file) : file_(file), at_(TRACK_START) {}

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
      if (!number(length) || length > file_.size() - at_ || length > TrackBytes::WINDOW) return false;
      const uint8_t* data = file_.span(at_, length);
      if (data == nullptr && length > 0) return false;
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
      if (!number(length) || length > file_.size() - at_ || length > TrackBytes::WINDOW) return false;
      event.kind = TrackEvent::Kind::Exclusive;
      event.bytes = file_.span(at_, length);
      if (event.bytes == nullptr && length > 0) return false;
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
    const uint8_t* data = file_.span(at_, data_bytes);
    if (data == nullptr) return false;
    std::copy_n(data, data_bytes, message_ + 1);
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

  TrackBytes& file_;
  uint64_t at_;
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
uint64_t end_frame(TrackBytes& file, uint32_t rate) {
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
    : FactsOfHeld(gm_),
      settings_(traced_settings(context.settings, traced)),
      midi_file_(platform::anonymous_temporary_file(midi_error_)),
      console_(context.console),
      audio_(context.audio),
      gm_(RenditionContext{settings_, context.bank, context.map,
                           context.song_path, midi_file_, context.console, nullptr}) {}

void AudioRendition::finish(const Scheduler& scheduler, int32_t delta) {
  gm_.finish(scheduler, delta);
  midi_file_.flush();
  // A song that fails partway gives no audio.
  if (audio_ == nullptr || scheduler.read_failed()) return;
  // The General MIDI events wait in a temporary file: one that could not be
  // made or written whole gives no audio.
  if (!midi_file_.is_open()) return fail(midi_error_, "no temporary file for the General MIDI events");
  if (midi_file_.write_failed()) {
    return fail(midi_file_.write_error(), "the General MIDI events could not be kept in a temporary file");
  }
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
  TrackBytes bytes(midi_file_, static_cast<uint64_t>(midi_file_.position()));
  const uint64_t song_frames = end_frame(bytes, rate);
  AudioProgress progress(settings_, console_, rate, song_frames);
  std::string reason;
  if (const int failed = synth.begin(audio_->descriptor, audio_->format, reason)) return fail(failed, reason);

  TrackReader track(bytes);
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
