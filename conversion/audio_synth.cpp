// The program's side of the audio module: its entry points found once, and
// every failure's text taken out of the module's buffer into a string.
#include "conversion/audio_synth.h"

#include "common/name_field.h"
#include "platform/file_system.h"

namespace tuneweld {

namespace {

// Binds the audio module at run time and wraps its entry points as AudioSynth's methods. open
// loads the module, looks up the entry points, checks the interface number and tries the
// SoundFonts in order until one yields a synthesizer. The other methods pass that handle to the
// stored function pointers, so they need an object that open returned. A call that can fail hands
// the module a fixed buffer for its reason, which reaches the caller's string only on failure.
constexpr const char* DEFAULT_SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr const char* FLUID_SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// begin passes the format to the module as a plain int, so the two sets of values must agree; a
// difference stops the build.
static_assert(static_cast<int>(AudioFormat::Wav) == TUNEWELD_AUDIO_WAV &&
              static_cast<int>(AudioFormat::Flac) == TUNEWELD_AUDIO_FLAC &&
              static_cast<int>(AudioFormat::Ogg) == TUNEWELD_AUDIO_OGG);

// Room for a failure's text from the module.
constexpr std::size_t ERROR_ROOM = 256;

struct ErrorBuffer {
  // Zeroed, so the text reads as an empty string when the module writes no reason.
  char text[ERROR_ROOM] = {};
};

template <typename Function>
Function entry(const platform::LoadableModule& module, const char* name) {
  return reinterpret_cast<Function>(module.symbol(name));
}

}  // namespace

std::vector<std::string> soundfont_candidates(const RunSettings& settings) {
  if (settings.soundfont_file) return {*settings.soundfont_file};
  return {DEFAULT_SOUNDFONT, FLUID_SOUNDFONT};
}

std::unique_ptr<AudioSynth> AudioSynth::open(const std::vector<std::string>& soundfonts, uint32_t rate,
                                             std::string& error) {
  std::string module_error;
  std::unique_ptr<platform::LoadableModule> module = platform::LoadableModule::open(AUDIO_MODULE_FILE, module_error);
  if (!module) {
    error = "the audio module cannot be loaded: " + printable(module_error);
    return nullptr;
  }
  const auto interface = entry<TuneweldAudioInterfaceFn>(*module, "tuneweld_audio_interface");
  const auto open = entry<TuneweldAudioOpenFn>(*module, "tuneweld_audio_open");
  // The constructor is private, out of make_unique's reach. On an early return audio_ is still
  // null, so the destructor does not call close_, which may itself be null.
  std::unique_ptr<AudioSynth> synth(new AudioSynth);
  synth->close_ = entry<TuneweldAudioCloseFn>(*module, "tuneweld_audio_close");
  synth->begin_ = entry<TuneweldAudioBeginFn>(*module, "tuneweld_audio_begin");
  synth->message_ = entry<TuneweldAudioMessageFn>(*module, "tuneweld_audio_message");
  synth->render_ = entry<TuneweldAudioRenderFn>(*module, "tuneweld_audio_render");
  synth->release_ = entry<TuneweldAudioReleaseFn>(*module, "tuneweld_audio_release");
  synth->end_ = entry<TuneweldAudioEndFn>(*module, "tuneweld_audio_end");
  // The null test comes before the call of interface(), and the number is checked before any other
  // entry point is called.
  if (interface == nullptr || interface() != TUNEWELD_AUDIO_INTERFACE || open == nullptr || !synth->close_ ||
      !synth->begin_ || !synth->message_ || !synth->render_ || !synth->release_ || !synth->end_) {
    error = "the audio module " + printable(module->path()) + " is not of this program's version";
    return nullptr;
  }

  std::string tried;
  for (const std::string& soundfont : soundfonts) {
    std::string reason;
    switch (platform::kind_of(soundfont)) {
      case platform::PathKind::Missing:
        reason = "not found";
        break;
      case platform::PathKind::Folder:
      case platform::PathKind::Other:
        reason = "not a plain file";
        break;
      case platform::PathKind::PlainFile: {
        ErrorBuffer why;
        synth->audio_ = open(soundfont.c_str(), static_cast<int>(rate), why.text, sizeof why.text);
        if (synth->audio_ != nullptr) {
          // The function pointers point into the module, so the synthesizer must own it from here
          // on. It is moved only on success, because a further candidate still needs `open`.
          synth->module_ = std::move(module);
          synth->rate_ = rate;
          synth->soundfont_ = soundfont;
          return synth;
        }
        reason = why.text;
        break;
      }
    }
    // Each failed candidate adds one part: a missing a.sf2 and then a folder b give "a.sf2: not
    // found; b: not a plain file".
    tried += (tried.empty() ? "" : "; ") + printable(soundfont) + ": " + reason;
  }
  error = "no SoundFont to render with (" + tried + ")";
  return nullptr;
}

AudioSynth::~AudioSynth() {
  // The body runs before the members are destroyed, so module_ is still loaded while close_ runs.
  if (audio_ != nullptr) close_(audio_);
}

int AudioSynth::begin(int descriptor, AudioFormat format, std::string& error) {
  ErrorBuffer why;
  const int outcome = begin_(audio_, descriptor, static_cast<int>(format), why.text, sizeof why.text);
  // On success `error` keeps what it held, so the outcome and not the text tells whether the call
  // failed.
  if (outcome != 0) error = why.text;
  return outcome;
}

int AudioSynth::render(uint64_t frames, std::string& error) {
  ErrorBuffer why;
  const int outcome = render_(audio_, frames, why.text, sizeof why.text);
  if (outcome != 0) error = why.text;
  return outcome;
}

int AudioSynth::release(uint64_t window, uint64_t most, float threshold, uint64_t& rendered, std::string& error) {
  ErrorBuffer why;
  const int outcome = release_(audio_, window, most, threshold, &rendered, why.text, sizeof why.text);
  if (outcome != 0) error = why.text;
  return outcome;
}

int AudioSynth::end(std::string& error) {
  ErrorBuffer why;
  const int outcome = end_(audio_, why.text, sizeof why.text);
  if (outcome != 0) error = why.text;
  return outcome;
}

}  // namespace tuneweld
