// The song as audio (--render), through the real program and the audio
// module: the audio read back with libsndfile lasts the song plus a release
// of at most 3 s, sounds in every second that holds a note and is silent
// before the first, each voice alone included; the three formats agree on
// the length; the refusals create nothing; the MIDI file written beside the
// audio is the one written without it; and a run without --render maps no
// FluidSynth.
//
// Each run loads the SoundFont (the 148 MB FluidR3_GM.sf2), so the songs are
// short and several go through one run with --each.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"
#include "fixture/tools.h"

namespace {

using fixture::PYTHON;
using fixture::SOUND_FONT;
using fixture::MIDO_DUMP;

const std::string EXAMPLES = std::string(TUNEWELD_SOURCE_DIR) + "/examples";

// -60 dBFS and -90 dBFS, of full scale.
constexpr double AUDIBLE = 1e-3;
constexpr double SILENT = 3.1622777e-5;
constexpr double MOST_RELEASE = 3.0;

// An audio file as libsndfile reads it, every channel's samples in floats
// of full scale 1.
struct Audio {
  bool read = false;
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved

  sf_count_t frames() const { return channels == 0 ? 0 : static_cast<sf_count_t>(samples.size()) / channels; }
  double seconds() const { return rate == 0 ? 0.0 : static_cast<double>(frames()) / rate; }

  // The root mean square and the peak of [from, to) seconds, every channel.
  std::pair<double, double> level(double from, double to) const {
    const auto first = static_cast<std::size_t>(std::max(0.0, from) * rate) * static_cast<std::size_t>(channels);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * rate) *
                                                   static_cast<std::size_t>(channels));
    double sum = 0.0;
    double peak = 0.0;
    for (std::size_t i = first; i < last; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
      peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
    }
    const double rms = last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
    return {rms, peak};
  }
};

Audio read_audio(const std::string& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.format = info.format;
  audio.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  audio.read = sf_readf_float(file, audio.samples.data(), info.frames) == info.frames;
  sf_close(file);
  return audio;
}

// When a note sounds, in seconds.
struct Span {
  double start;
  double end;
};

// The seconds of the song's ticks, through its tempo track (the basic tempo
// times each event's multiplier, from its tick on).
double seconds_at(const fixture::Song& song, int tick) {
  double seconds = 0.0;
  int from = 0;
  double multiplier = 1.0;
  for (const fixture::Value& change : song.tempo) {
    if (change.time >= tick) break;
    seconds += (change.time - from) * 60.0 / (song.ticks_per_beat * song.basic_tempo * multiplier);
    from = change.time;
    multiplier = change.value;
  }
  return seconds + (tick - from) * 60.0 / (song.ticks_per_beat * song.basic_tempo * multiplier);
}

// The notes of the song's voices `voices`, and its end, in seconds.
std::vector<Span> note_spans(const fixture::Song& song, const std::vector<int>& voices) {
  std::vector<Span> spans;
  for (const int v : voices) {
    int tick = 0;
    for (const fixture::Note& note : song.voices.at(static_cast<std::size_t>(v)).notes) {
      if (note.note != 0) spans.push_back({seconds_at(song, tick), seconds_at(song, tick + note.duration)});
      tick += note.duration;
    }
  }
  return spans;
}

double song_end(const fixture::Song& song) {
  int end = 0;
  for (const fixture::Voice& voice : song.voices) {
    int length = 0;
    for (const fixture::Note& note : voice.notes) length += note.duration;
    end = std::max(end, length);
  }
  return seconds_at(song, end);
}

// The checks of one song's audio: its length is the song's plus a release
// within the bound that ends quiet; every whole second that holds a note is
// above -60 dBFS; and nothing sounds before the first note.
void expect_song_audio(const Audio& audio, const std::vector<Span>& notes, double end, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(audio.read);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_GE(audio.seconds(), end - 1.0 / audio.rate);
  EXPECT_LE(audio.seconds(), end + MOST_RELEASE + 1.0 / audio.rate);
  if (audio.seconds() < end + MOST_RELEASE - 0.001) {
    // Its last tenth of a second, to the frame.
    EXPECT_LT(audio.level(audio.seconds() - 0.1 + 0.5 / audio.rate, audio.seconds()).second, SILENT)
        << "the release ends quiet";
  }
  ASSERT_FALSE(notes.empty());
  double first = notes.front().start;
  for (const Span& note : notes) {
    first = std::min(first, note.start);
    // Within each second, the stretch the note sounds in, unless it is a
    // few milliseconds at the second's end or start.
    for (double second = std::floor(note.start); second < note.end; second += 1.0) {
      const double from = std::max(second, note.start);
      const double to = std::min(second + 1.0, note.end);
      if (to - from < 0.02) continue;
      EXPECT_GT(audio.level(from, to).first, AUDIBLE) << "the note from " << note.start << " s, in [" << from << ", "
                                                      << to << ") s";
    }
  }
  if (first > 0.05) {
    EXPECT_LT(audio.level(0.0, first - 0.02).second, SILENT) << "silent before the first note, at " << first << " s";
    EXPECT_GT(audio.level(first, first + 0.1).second, AUDIBLE) << "the first note sounds at once";
  }
}

// Three songs of known notes: nine voices with a tempo change and a pitch
// bend; eleven voices, melodic and the five percussion voices, each starting
// after a rest of its own; and one note after a long rest, under a slower
// tempo.
std::vector<std::pair<std::string, fixture::Song>> built_songs() {
  fixture::Song nine;
  nine.ticks_per_beat = 4;
  nine.sound_mode = 1;
  nine.tempo = {{0, 1.0f}, {16, 1.5f}};
  nine.voice(0).notes = {{60, 8}, {0, 4}, {64, 12}};
  nine.voice(0).instruments = {{0, "PIANO1"}};
  nine.voice(0).pitches = {{8, 1.0f}, {12, 0.5f}};
  nine.voice(1).notes = {{0, 6}, {48, 14}};
  nine.voice(1).instruments = {{0, "STRINGS"}};
  nine.voice(1).volumes = {{0, 0.8f}};
  nine.voice(8).notes = {{0, 2}, {72, 4}};
  nine.voice(8).instruments = {{0, "FLUTE"}};

  fixture::Song eleven;
  eleven.ticks_per_beat = 4;
  eleven.tempo = {{0, 1.0f}};
  eleven.voice(0).notes = {{67, 8}, {69, 8}};
  eleven.voice(0).instruments = {{0, "ORGAN"}};
  for (int v = 6; v <= 10; ++v) {
    // Voice v starts (v - 5) seconds in, 8 ticks a second.
    eleven.voice(v).notes = {{0, static_cast<int16_t>(8 * (v - 5))}, {60, 4}, {0, 2}, {60, 2}};
  }

  fixture::Song late;
  late.ticks_per_beat = 2;
  late.basic_tempo = 60.0f;
  late.tempo = {{0, 1.0f}};
  late.voice(2).notes = {{0, 5}, {55, 3}};
  late.voice(2).instruments = {{0, "SAX"}};
  return {{"nine", nine}, {"eleven", eleven}, {"late", late}};
}

std::vector<int> all_voices() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }

void require_sound_font() {
  ASSERT_EQ(::access(SOUND_FONT.c_str(), R_OK), 0) << SOUND_FONT << " is missing: run scripts/setup --test";
}

TEST(Render, BuiltSongsLastTheirTimeAndSoundWhileTheirNotesPlay) {
  require_sound_font();
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  std::vector<std::string> arguments = {"--each", "--render", ".wav", "-q"};
  const auto songs = built_songs();
  for (const auto& [name, song] : songs) {
    dir.write(name + ".rol", song.bytes());
    arguments.push_back(name + ".rol");
  }
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  for (const auto& [name, song] : songs) {
    EXPECT_FALSE(dir.exists(name + ".mid") || dir.exists(name + ".mdi")) << "--render alone writes no MIDI file";
    const std::vector<int> voices = song.sound_mode == 0 ? all_voices() : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    expect_song_audio(read_audio(dir.at(name + ".wav")), note_spans(song, voices), song_end(song), name);
  }
}

// A song whose General MIDI file is longer than the window the audio reads
// it through: ten thousand short notes, then one long note at the end, which
// sounds, at its time, and the audio ends with the song.
TEST(Render, SongLongerThanTheReadingWindowSoundsToItsEnd) {
  require_sound_font();
  fixture::Song song;
  song.ticks_per_beat = 48;
  song.basic_tempo = 240.0f;
  song.tempo = {{0, 4.0f}};
  for (int i = 0; i < 10000; ++i) song.voice(0).notes.push_back({static_cast<int16_t>(i % 2 == 0 ? 60 : 62), 1});
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(1).notes = {{0, 10000}, {67, 768}};
  song.voice(1).instruments = {{0, "PIANO1"}};
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  dir.write("long.rol", song.bytes());
  const fixture::ProgramRun midi = fixture::run_tuneweld(dir.path(), {"long", "--gm", "-q"});
  ASSERT_EQ(midi.status, 0) << midi.errors;
  ASSERT_GT(dir.read("long.mid").size(), 64u * 1024u) << "the file must outgrow the window";
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"long", "--render", "long.wav", "-q"});
  ASSERT_EQ(run.status, 0) << run.errors;
  expect_song_audio(read_audio(dir.at("long.wav")), note_spans(song, {0, 1}), song_end(song), "long");
}

// Each voice of the songs alone, the others emptied by the builder: its
// notes sound, at their times, melodic and percussion voices alike.
TEST(Render, EachVoiceAloneIsAudibleWhileItsNotesPlay) {
  require_sound_font();
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  std::vector<std::string> arguments = {"--each", "--render", ".wav", "-q"};
  struct Alone {
    std::string file;
    fixture::Song song;
    int voice;
  };
  std::vector<Alone> alone;
  for (const auto& [name, song] : built_songs()) {
    for (int v = 0; v < 11; ++v) {
      if (song.voices.at(static_cast<std::size_t>(v)).notes.empty()) continue;
      fixture::Song one = song;
      for (int other = 0; other < 11; ++other) {
        if (other != v) one.voice(other) = fixture::Voice{};
      }
      alone.push_back({name + "-voice" + std::to_string(v) + ".rol", one, v});
      dir.write(alone.back().file, one.bytes());
      arguments.push_back(alone.back().file);
    }
  }
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  for (const Alone& a : alone) {
    const std::string audio_file = a.file.substr(0, a.file.size() - 4) + ".wav";
    expect_song_audio(read_audio(dir.at(audio_file)), note_spans(a.song, {a.voice}), song_end(a.song), audio_file);
  }
}

// The notes of a General MIDI file as mido reads it, in seconds, and its end.
std::pair<std::vector<Span>, double> mido_notes(const std::string& folder, const std::string& file) {
  const fixture::ProgramRun run = fixture::run_program(folder, {PYTHON, MIDO_DUMP, file});
  EXPECT_EQ(run.status, 0) << run.errors;
  std::vector<Span> spans;
  std::vector<double> started(16 * 128, -1.0);
  double seconds = 0.0;
  double tempo = 500000.0;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("header ", 0) == 0 || line == "track") continue;
    std::istringstream words(line);
    long delta = 0;
    std::string type;
    words >> delta >> type;
    seconds += delta * tempo / 1e6 / 420.0;
    int channel = 0;
    int note = 0;
    int velocity = 0;
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = word.substr(0, equals);
      const std::string value = word.substr(equals + 1);
      if (name == "tempo") tempo = std::stod(value);
      if (name == "channel") channel = std::stoi(value);
      if (name == "note") note = std::stoi(value);
      if (name == "velocity") velocity = std::stoi(value);
    }
    double& start = started[static_cast<std::size_t>(channel * 128 + note)];
    if (type == "note_on" && velocity > 0) {
      start = seconds;
    } else if ((type == "note_off" || type == "note_on") && start >= 0.0) {
      spans.push_back({start, seconds});
      start = -1.0;
    }
  }
  return {spans, seconds};
}

// The example song, its notes read from its --gm file by mido; and the same
// audio as FLAC and Ogg Vorbis, read back with the WAV's length.
TEST(Render, ExampleInEveryFormat) {
  require_sound_font();
  fixture::TempDir dir;
  dir.write("example.rol", fixture::read_file(EXAMPLES + "/example.rol"));
  dir.write("example.bnk", fixture::read_file(EXAMPLES + "/example.bnk"));
  const fixture::ProgramRun gm = fixture::run_tuneweld(dir.path(), {"example", "/bexample", "--gm", "-q"});
  ASSERT_EQ(gm.status, 0) << gm.output << gm.errors;
  const auto [notes, end] = mido_notes(dir.path(), "example.mid");

  for (const std::string extension : {".wav", ".flac", ".ogg"}) {
    const fixture::ProgramRun run =
        fixture::run_tuneweld(dir.path(), {"example", "/bexample", "-q", "--render", "audio" + extension});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
  }
  const Audio wav = read_audio(dir.at("audio.wav"));
  expect_song_audio(wav, notes, end, "example.wav");
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(wav.rate, 44100);
  const Audio flac = read_audio(dir.at("audio.flac"));
  const Audio ogg = read_audio(dir.at("audio.ogg"));
  ASSERT_TRUE(flac.read && ogg.read);
  EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  EXPECT_EQ(ogg.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(flac.frames(), wav.frames());
  EXPECT_EQ(ogg.frames(), wav.frames());
  // FLAC is lossless: the very samples of the WAV.
  EXPECT_EQ(flac.samples, wav.samples);
}

// --rate: the audio at that rate, the same length in seconds within a frame.
TEST(Render, RateSetsTheSampleRate) {
  require_sound_font();
  const auto songs = built_songs();
  const fixture::Song& song = songs.front().second;
  fixture::TempDir dir;
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song", "-q", "--rate", "22050", "--render", "a.wav"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Audio audio = read_audio(dir.at("a.wav"));
  EXPECT_EQ(audio.rate, 22050);
  expect_song_audio(audio, note_spans(song, {0, 1, 8}), song_end(song), "22050");
}

// With --output the MIDI file of the chosen rendition is written too, byte
// for byte as without --render; the audio is that of the General MIDI
// rendition whatever the MIDI file's.
TEST(Render, OutputBesideTheAudioIsUnchanged) {
  require_sound_font();
  const fixture::Song song = built_songs().front().second;
  for (const std::vector<std::string>& rendition : {std::vector<std::string>{}, std::vector<std::string>{"--gm"}}) {
    fixture::TempDir dir;
    dir.write("SONG.ROL", song.bytes());
    dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
    std::vector<std::string> plain = {"song", "-q", "--output", "plain.mid"};
    plain.insert(plain.end(), rendition.begin(), rendition.end());
    std::vector<std::string> both = {"song", "-q", "--output", "both.mid", "--render", ".flac"};
    both.insert(both.end(), rendition.begin(), rendition.end());
    ASSERT_EQ(fixture::run_tuneweld(dir.path(), plain).status, 0);
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), both);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(dir.read("both.mid"), dir.read("plain.mid"));
    EXPECT_FALSE(dir.read("plain.mid").empty());
    expect_song_audio(read_audio(dir.at("SONG.FLAC")), note_spans(song, {0, 1, 8}), song_end(song),
                      rendition.empty() ? "beside MDI" : "beside GM");
  }
}

// --gm-map reaches the audio: an instrument the map gives the organ's
// program sounds as the organ the built-in table knows, sample for sample,
// and otherwise not.
TEST(Render, ProgramMapReachesTheAudio) {
  require_sound_font();
  const auto song_with = [](const std::string& instrument) {
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.tempo = {{0, 1.0f}};
    song.voice(0).notes = {{60, 8}, {64, 8}};
    song.voice(0).instruments = {{0, instrument}};
    return song;
  };
  fixture::TempDir dir;
  // A change to an instrument the bank lacks changes no program: the bank
  // holds both.
  fixture::Bank bank = fixture::piano_bank();
  bank.instruments.push_back({"ORGAN", fixture::parameters(2)});
  bank.instruments.push_back({"MYSOUND", fixture::parameters(3)});
  dir.write("STANDARD.BNK", bank.bytes());
  dir.write("organ.rol", song_with("ORGAN").bytes());
  dir.write("mine.rol", song_with("MYSOUND").bytes());
  dir.write("map.txt", {'M', 'Y', 'S', 'O', 'U', 'N', 'D', ' ', '1', '7', '\n'});
  const fixture::ProgramRun mapped =
      fixture::run_tuneweld(dir.path(), {"--each", "-q", "--gm-map", "map.txt", "--render", ".wav", "organ", "mine"});
  ASSERT_EQ(mapped.status, 0) << mapped.output << mapped.errors;
  const Audio organ = read_audio(dir.at("organ.wav"));
  const Audio mine = read_audio(dir.at("mine.wav"));
  ASSERT_TRUE(organ.read && mine.read);
  EXPECT_EQ(mine.samples, organ.samples);
  const fixture::ProgramRun unmapped = fixture::run_tuneweld(dir.path(), {"-q", "--render", "plain.wav", "mine"});
  ASSERT_EQ(unmapped.status, 0) << unmapped.output << unmapped.errors;
  const Audio plain = read_audio(dir.at("plain.wav"));
  ASSERT_TRUE(plain.read);
  EXPECT_NE(plain.samples, organ.samples);
}

// What is refused: the run's status and its one line, and the folder as it
// was, an existing audio file intact.
TEST(Render, RefusalsCreateNothing) {
  require_sound_font();
  const fixture::Song song = built_songs().front().second;
  // A song that fails partway: its pitch track cut short after the first
  // chunk of events, which the conversion reads before it meets the cut.
  fixture::Song long_pitch;
  long_pitch.voice(0).notes = {{60, 48}};
  for (int16_t t = 0; t < 30; ++t) long_pitch.voice(0).pitches.push_back({t, 0.5f});
  const std::vector<uint8_t> cut = fixture::cut(long_pitch.bytes(), long_pitch.layout().pitch_count[0] + 2 + 6 * 20);
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string line;  // in standard error
  };
  const std::vector<Case> cases = {
      {"bad extension", {"song", "--render", "song.mp3"}, 2, "--render names a file ending in .wav, .flac or .ogg"},
      {"no extension", {"song", "--render", "song"}, 2, "--render names a file ending in"},
      {"rate too low", {"song", "--render", "a.wav", "--rate", "7999"}, 2, "--rate takes a sample rate from 8000"},
      {"rate not a number", {"song", "--render", "a.wav", "--rate", "44k"}, 2, "--rate takes a sample rate"},
      {"rate too high", {"song", "--render", "a.wav", "--rate", "96001"}, 2, "--rate takes a sample rate"},
      {"missing SoundFont", {"song", "--render", "a.wav", "--soundfont", "none.sf2"}, 1,
       "no SoundFont to render with (none.sf2: not found)"},
      {"not a SoundFont", {"song", "--render", "a.wav", "--soundfont", "STANDARD.BNK"}, 1,
       "no SoundFont to render with (STANDARD.BNK: not a SoundFont)"},
      {"folder as SoundFont", {"song", "--render", "a.wav", "--soundfont", "folder.wav"}, 1,
       "(folder.wav: not a plain file)"},
      {"folder as audio", {"song", "--render", "folder.wav"}, 1, "folder.wav: could not write (Is a directory)"},
      {"audio is the song", {"tune.wav", "--render", "tune.wav"}, 1, "would overwrite an input file"},
      {"audio is the MIDI file", {"song", "--render", "both.wav", "--output", "both.wav"}, 1,
       "would overwrite an input file"},
      {"full name, several songs", {"--each", "song", "other", "--render", "a.wav"}, 2,
       "an audio name (--render) takes one song, not the 2 songs of --each"},
      {"song that fails partway", {"cut", "--render", "old.wav"}, 1, "CUT.ROL: cut short at byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir dir;
    dir.write("SONG.ROL", song.bytes());
    dir.write("OTHER.ROL", song.bytes());
    dir.write("tune.wav", song.bytes());
    dir.write("CUT.ROL", cut);
    dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
    dir.write("old.wav", {1, 2, 3});
    dir.make_folder("folder.wav");
    const fixture::Tree before = fixture::tree(dir);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("-q");  // no warning beside the one line
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
    EXPECT_EQ(run.status, c.status) << run.output << run.errors;
    EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(fixture::tree(dir), before) << fixture::describe(fixture::tree(dir));
  }
}

// The size of the unnamed file that a program running in `folder` holds open
// there (its output before it is named); -1 while there is none.
long long unnamed_output_size(const std::string& folder) {
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real) == nullptr) return -1;
  const std::string unnamed = std::string(real) + "/#";
  std::error_code ignored;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
    if (std::filesystem::read_symlink(process.path() / "cwd", ignored).string() != real) continue;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      if (std::filesystem::read_symlink(fd.path(), ignored).string().rfind(unnamed, 0) != 0) continue;
      const auto size = std::filesystem::file_size(fd.path(), ignored);
      if (!ignored) return static_cast<long long>(size);
    }
  }
  return -1;
}

// A run ended by a signal while it writes the audio leaves no file and the
// old audio as it was.
TEST(Render, InterruptedWhileRenderingLeavesTheOldAudio) {
  require_sound_font();
  // Ten minutes of long notes on every voice: seconds of rendering.
  fixture::Song song;
  song.ticks_per_beat = 1;
  song.basic_tempo = 60.0f;
  for (int v = 0; v < 11; ++v) song.voice(v).notes = {{static_cast<int16_t>(48 + v), 600}};
  fixture::TempDir dir;
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  dir.write("SONG.WAV", {'o', 'l', 'd'});
  const fixture::Tree before = fixture::tree(dir);
  fixture::RunningProgram program(dir.path(), {TUNEWELD_BINARY, "song", "-q", "--render", ".wav"});
  ASSERT_TRUE(program.wait_until([&] { return unnamed_output_size(dir.path()) > 0; }, 30))
      << "the audio was never being written";
  program.send(SIGTERM);
  const fixture::ProgramRun run = program.finish(60);
  EXPECT_EQ(run.signal, SIGTERM) << run.status;
  EXPECT_EQ(fixture::tree(dir), before) << fixture::describe(fixture::tree(dir));
}

// A run without --render never maps FluidSynth nor libsndfile; one with it
// does, through the module.
TEST(Render, OnlyARenderLoadsTheSynthesizer) {
  require_sound_font();
  fixture::TempDir dir;
  dir.write("SONG.ROL", built_songs().front().second.bytes());
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  const auto loaded = [&dir](std::vector<std::string> arguments) {
    std::vector<std::string> command = {"/usr/bin/env", "LD_DEBUG=files", TUNEWELD_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fixture::ProgramRun run = fixture::run_program(dir.path(), command);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.errors;
  };
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, {"song", "-q"}, {"song", "-q", "--gm"}, {"song", "--info"}}) {
    const std::string libraries = loaded(arguments);
    EXPECT_EQ(libraries.find("libfluidsynth"), std::string::npos) << arguments.back();
    EXPECT_EQ(libraries.find("libsndfile"), std::string::npos) << arguments.back();
    EXPECT_EQ(libraries.find("tuneweld-render"), std::string::npos) << arguments.back();
  }
  const std::string rendering = loaded({"song", "-q", "--render", ".wav"});
  EXPECT_NE(rendering.find("tuneweld-render.so"), std::string::npos);
  EXPECT_NE(rendering.find("libfluidsynth"), std::string::npos);
  EXPECT_NE(rendering.find("libsndfile"), std::string::npos);
}

}  // namespace
