// The audio module: FluidSynth renders the messages it is handed into
// buffers of floats, which libsndfile writes into the audio file.
//
// Everything that links FluidSynth and libsndfile is here, so that a run
// that renders no audio never loads them.
#include "audio/audio_module.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Frames rendered and written at a time: large enough that the calls cost
// nothing beside the synthesis, small enough to stay in the cache.
constexpr int BLOCK_FRAMES = 2048;
constexpr int CHANNELS = 2;

void tell(char* error, size_t size, const char* text) {
  if (size == 0) return;
  std::snprintf(error, size, "%s", text);
}

// The system's error number of a failed write, or -1 when the system told
// none (a failure of libsndfile's own).
int failure_number(int saved) { return saved != 0 ? saved : -1; }

void quiet_log(int, const char*, void*) {}

// Keeps this module, and with it the libraries it links, loaded until the
// process ends, whatever unloads it, from the moment it is loaded: FluidSynth
// loads a SoundFont through a pool of threads (OpenMP's) that lives on idle,
// and would run into code that is gone; and what those libraries keep from
// their start stays theirs.
__attribute__((constructor)) void stay_loaded() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&stay_loaded), &self) == 0 || self.dli_fname == nullptr) return;
  dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

struct TuneweldAudio {
  fluid_settings_t* settings = nullptr;
  // The synthesizer that loaded the SoundFont and keeps it for the run; it
  // plays nothing. Each song gets a synthesizer of its own that plays from
  // that SoundFont, so that no sound of a song (its reverberation, say)
  // reaches the next and each sounds as it would alone.
  fluid_synth_t* loader = nullptr;
  fluid_sfont_t* soundfont = nullptr;
  fluid_synth_t* synth = nullptr;
  SNDFILE* file = nullptr;
  bool pcm = true;  // the file holds 16-bit samples
  int rate = 0;
  float block[BLOCK_FRAMES * CHANNELS];
  int16_t steps[BLOCK_FRAMES * CHANNELS];

  ~TuneweldAudio() {
    if (file != nullptr) sf_close(file);
    drop_song_synth();
    if (loader != nullptr) delete_fluid_synth(loader);
    if (settings != nullptr) delete_fluid_settings(settings);
  }

  // The song's synthesizer goes, the SoundFont stays with its loader.
  void drop_song_synth() {
    if (synth == nullptr) return;
    fluid_synth_remove_sfont(synth, soundfont);
    delete_fluid_synth(synth);
    synth = nullptr;
  }

  // Renders `frames` (at most BLOCK_FRAMES) into the block and writes them,
  // raising `peak` to the largest sample (of full scale 1) as 16 bits hold
  // it; 0, or the error number. The 16-bit formats get the samples rounded
  // to the nearest step here, so that a sample below a level is so in the
  // file; the release, measured in those steps, ends alike in every format.
  int render_block(int frames, float& peak, char* error, size_t error_size) {
    fluid_synth_write_float(synth, frames, block, 0, CHANNELS, block, 1, CHANNELS);
    const int samples = frames * CHANNELS;
    int most = 0;
    for (int i = 0; i < samples; ++i) {
      const long step = std::lrint(static_cast<double>(block[i]) * 32767.0);
      const int16_t value = static_cast<int16_t>(step > 32767 ? 32767 : step < -32768 ? -32768 : step);
      steps[i] = value;
      most = std::max(most, std::abs(static_cast<int>(value)));
    }
    peak = std::fmax(peak, static_cast<float>(most) / 32768.0f);
    errno = 0;
    const sf_count_t written = pcm ? sf_writef_short(file, steps, frames) : sf_writef_float(file, block, frames);
    if (written != frames) {
      const int saved = errno;
      tell(error, error_size, sf_strerror(file));
      return failure_number(saved);
    }
    return 0;
  }
};

extern "C" {

__attribute__((visibility("default"))) int tuneweld_audio_interface(void) { return TUNEWELD_AUDIO_INTERFACE; }

__attribute__((visibility("default"))) TuneweldAudio* tuneweld_audio_open(const char* soundfont, int rate,
                                                                          char* error, size_t error_size) {
  // FluidSynth's own messages would reach the terminal; the program says
  // what failed in its own words.
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, quiet_log, nullptr);
  TuneweldAudio* audio = new (std::nothrow) TuneweldAudio;
  if (audio == nullptr) {
    tell(error, error_size, "out of memory");
    return nullptr;
  }
  audio->rate = rate;
  audio->settings = new_fluid_settings();
  if (audio->settings == nullptr ||
      fluid_settings_setnum(audio->settings, "synth.sample-rate", static_cast<double>(rate)) != FLUID_OK) {
    tell(error, error_size, "the synthesizer takes no such sample rate");
    delete audio;
    return nullptr;
  }
  audio->loader = new_fluid_synth(audio->settings);
  if (audio->loader == nullptr) {
    tell(error, error_size, "the synthesizer cannot be made");
    delete audio;
    return nullptr;
  }
  const int id = fluid_is_soundfont(soundfont) != 0 ? fluid_synth_sfload(audio->loader, soundfont, 1) : FLUID_FAILED;
  audio->soundfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(audio->loader, id);
  if (audio->soundfont == nullptr) {
    tell(error, error_size, "not a SoundFont");
    delete audio;
    return nullptr;
  }
  return audio;
}

__attribute__((visibility("default"))) void tuneweld_audio_close(TuneweldAudio* audio) { delete audio; }

__attribute__((visibility("default"))) int tuneweld_audio_begin(TuneweldAudio* audio, int descriptor, int format,
                                                                char* error, size_t error_size) {
  if (audio->file != nullptr) {
    sf_close(audio->file);
    audio->file = nullptr;
  }
  // Every song starts from silence, with the channels as a new synthesizer
  // has them.
  audio->drop_song_synth();
  audio->synth = new_fluid_synth(audio->settings);
  if (audio->synth == nullptr || fluid_synth_add_sfont(audio->synth, audio->soundfont) == FLUID_FAILED) {
    tell(error, error_size, "the synthesizer cannot be made");
    return -1;
  }
  SF_INFO info{};
  bool pcm = true;
  info.samplerate = audio->rate;
  info.channels = CHANNELS;
  switch (format) {
    case TUNEWELD_AUDIO_FLAC:
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
    case TUNEWELD_AUDIO_OGG:
      info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      pcm = false;
      break;
    default:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      break;
  }
  errno = 0;
  audio->pcm = pcm;
  audio->file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (audio->file == nullptr) {
    const int saved = errno;
    tell(error, error_size, sf_strerror(nullptr));
    return failure_number(saved);
  }
  // Samples past full scale are held at it rather than wrapped around.
  if (!pcm) sf_command(audio->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return 0;
}

__attribute__((visibility("default"))) void tuneweld_audio_message(TuneweldAudio* audio, const uint8_t* bytes,
                                                                   size_t length) {
  if (length == 0) return;
  fluid_synth_t* synth = audio->synth;
  const int status = bytes[0] & 0xF0;
  const int channel = bytes[0] & 0x0F;
  const int first = length > 1 ? bytes[1] : 0;
  const int second = length > 2 ? bytes[2] : 0;
  switch (status) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, first);
      break;
    case 0x90:
      fluid_synth_noteon(synth, channel, first, second);  // velocity 0 ends the note
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth, channel, first, second);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, first, second);
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, first);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth, channel, first);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth, channel, first | (second << 7));
      break;
    default:
      // A system exclusive message, without its framing bytes.
      fluid_synth_sysex(synth, reinterpret_cast<const char*>(bytes), static_cast<int>(length), nullptr, nullptr,
                        nullptr, 0);
      break;
  }
}

__attribute__((visibility("default"))) int tuneweld_audio_render(TuneweldAudio* audio, uint64_t frames, char* error,
                                                                 size_t error_size) {
  float peak = 0.0f;
  while (frames > 0) {
    const int now = frames < BLOCK_FRAMES ? static_cast<int>(frames) : BLOCK_FRAMES;
    if (const int failed = audio->render_block(now, peak, error, error_size)) return failed;
    frames -= static_cast<uint64_t>(now);
  }
  return 0;
}

__attribute__((visibility("default"))) int tuneweld_audio_release(TuneweldAudio* audio, uint64_t window,
                                                                  uint64_t most, float threshold,
                                                                  uint64_t* rendered, char* error,
                                                                  size_t error_size) {
  *rendered = 0;
  if (window == 0) return 0;
  while (*rendered < most) {
    uint64_t left = window < most - *rendered ? window : most - *rendered;
    float peak = 0.0f;
    while (left > 0) {
      const int now = left < BLOCK_FRAMES ? static_cast<int>(left) : BLOCK_FRAMES;
      if (const int failed = audio->render_block(now, peak, error, error_size)) return failed;
      left -= static_cast<uint64_t>(now);
      *rendered += static_cast<uint64_t>(now);
    }
    if (peak < threshold) break;
  }
  return 0;
}

__attribute__((visibility("default"))) int tuneweld_audio_end(TuneweldAudio* audio, char* error, size_t error_size) {
  if (audio->file == nullptr) return 0;
  SNDFILE* file = audio->file;
  audio->file = nullptr;
  errno = 0;
  const int outcome = sf_close(file);
  if (outcome != 0) {
    const int saved = errno;
    tell(error, error_size, sf_error_number(outcome));
    return failure_number(saved);
  }
  return 0;
}

}  // extern "C"
