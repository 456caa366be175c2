// The settings of one run: what the command line chose and the four song
// header fields the conversion needs. Filled by the driver, read by the
// conversion loop and the encoders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tuneweld {

// The renditions of a song, chosen once when the run starts.
enum class RenditionKind : uint8_t {
  Mdi,          // the MDI file: the song's own events, with the bank's instrument data
  GeneralMidi,  // a file any General MIDI synthesizer plays as the song sounds
  GeneralMidiTracks,  // the same events in a file of one track per voice ("--tracks")
};

// The formats of the audio file of --render, by its extension.
enum class AudioFormat : uint8_t {
  Wav = 0,   // 16-bit PCM
  Flac = 1,  // 16-bit
  Ogg = 2,   // Vorbis
};

struct RunSettings {
  bool verbose = false;
  int16_t pitch_bend_range = 1;
  std::optional<std::string> file_name;
  std::optional<std::string> bank_file_name;
  std::optional<std::string> output_file_name;

  // Chosen by the options that begin with "-".
  bool quiet = false;           // no progress lines and no warnings
  bool info = false;            // a summary of the song instead of a conversion
  bool json = false;            // the summary as JSON
  bool each = false;            // every song named is converted
  bool output_to_standard_output = false;  // "--output -"
  bool sync = false;            // the output on disk before the run ends

  // The file the run writes: the MDI file, or the General MIDI rendition
  // ("--gm"); and the map file of the General MIDI programs as typed
  // ("--gm-map", which implies "--gm"); or the General MIDI file of one
  // track per voice ("--tracks", with or without "--gm").
  RenditionKind rendition = RenditionKind::Mdi;
  std::optional<std::string> gm_map_file;

  // "--picture": a piano roll of the song, PNG or SVG by its extension, as
  // typed; a name that is only the extension (".png") puts it beside the
  // song, named after it. Without "--output" the run writes no MIDI file.
  // "--picture-width": the width of a picture of a song of a minute or less.
  std::optional<std::string> picture_file;
  int picture_width = 1600;
  // The song as audio ("--render FILE", as typed; a FILE that is only an
  // extension names the audio after the song), in the format of its
  // extension, at `render_rate` frames a second, with the SoundFont
  // "--soundfont" names as typed, or the system's.
  std::optional<std::string> render_file;
  AudioFormat render_format = AudioFormat::Wav;
  uint32_t render_rate = 44100;
  std::optional<std::string> soundfont_file;

  // Copied from the song header once the song is loaded.
  int16_t ticks_per_beat = 0;
  int16_t beats_per_measure = 0;
  uint8_t sound_mode = 0;
  float basic_tempo = 0.0f;
};

}  // namespace tuneweld
