// One run of the program: the command line, the three files, the conversion
// and the report of the run.
#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/letter_case.h"
#include "common/name_field.h"
#include "common/run_settings.h"
#include "conversion/audio_synth.h"
#include "conversion/gm_programs.h"
#include "driver/file_names.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/null_device.h"
#include "platform/replacing_output.h"
#include "platform/standard_input.h"
#include "platform/standard_output.h"

namespace tuneweld {

RunSettings conversion_settings(const RunSettings& settings) {
  RunSettings chosen = settings;
  if (chosen.info) {
    chosen.verbose = false;
    chosen.quiet = true;
  }
  return chosen;
}

namespace {

// The picture of --picture: its name as typed, or its extension alone, for
// a picture beside each song; its format; the module that draws a PNG.
struct PictureOutput {
  std::string file_name;
  bool beside_song = false;
  PictureFormat format = PictureFormat::Svg;
  std::unique_ptr<PictureModule> module;
};

// True when the audio's name is an extension alone (".wav"): the audio is
// named after the song, beside it.
bool audio_named_after_song(const RunSettings& settings) {
  const std::string& name = *settings.render_file;
  return !name.empty() && name[0] == '.' && name.find('.', 1) == std::string::npos &&
         name.find('/') == std::string::npos;
}

// The extension of an output named after the song: the audio's when it is
// the run's one output, else the MIDI file's.
std::string derived_extension(const RunSettings& settings) {
  if (settings.render_file && !settings.output_file_name && audio_named_after_song(settings)) {
    return to_upper(settings.render_file->substr(1));
  }
  return std::string(output_extension(settings.rendition));
}

// The state of one run, from the opening of its files to their closing. The
// output replaces a file of its name only once the whole song has converted,
// so a failed run leaves such a file as it was.
class Run {
 public:
  Run(const CommandLine& line, const SongNames& song, const Folders& folders, SongConversion& conversion,
      AudioSynth* synth, const PictureOutput* picture)
      : settings_(line.settings),
        song_(song),
        conversion_(conversion),
        folders_(folders),
        synth_(synth),
        picture_(picture) {
    song_name_ = line.settings.file_name.value_or("");
    song_typed_ = line.songs.empty() ? song_name_ : line.songs.back().typed;
    output_file_name_as_typed_ = line.output_file_name_as_typed;
    bank_as_typed_ = line.bank_file_name_as_typed.value_or("STANDARD.BNK");
  }
  ~Run() { close_all(); }

  // Opens the bank, the song and the output, and loads the song; stops at
  // the first failure, but for that of the bank under a summary.
  std::optional<Failure> open_all();
  // What kept the bank from being read, for a summary made without it.
  const std::optional<Failure>& bank_unread() const { return bank_unread_; }
  std::optional<Failure> convert(platform::Console& console);
  // Puts the finished output in place of its name, or copies it to
  // standard output.
  std::optional<Failure> commit_output();
  void close_all();

 private:
  Failure failure(FailureKind kind, int error = 0) const;
  // A failure of the file the run writes at `path`: the MIDI file, the audio
  // or the picture.
  static Failure file_failure(FailureKind kind, const std::string& path, int error = 0);
  // Opens the bank and checks its signature.
  std::optional<Failure> open_bank();
  // The output's file in the folder of the file its name leads to.
  std::optional<Failure> create_output();
  // The same for the audio file, when the run renders one.
  std::optional<Failure> create_audio();
  // The picture's file, the same way, after the output's.
  std::optional<Failure> create_picture();
  // The file `path` leads to, made ready in `file` to replace it: refused
  // when it is an input of the run or, for the audio and the picture, the
  // MIDI file.
  std::optional<Failure> create_replacing(platform::ReplacingOutput& file, const std::string& path, bool beside_midi);

  const RunSettings& settings_;
  const SongNames& song_;
  SongConversion& conversion_;
  std::optional<std::string> output_file_name_as_typed_;
  std::string bank_as_typed_;
  platform::ReplacingOutput output_;
  platform::File piped_output_;  // the output made for standard output, or for nothing
  platform::File* output_file_ = nullptr;  // the file the conversion writes
  bool null_output_ = false;  // the output is the null device, written to directly
  int64_t song_size_ = 0;     // the bytes copied from standard input, for its song
  // The names of the run are all looked for before it creates its output.
  const Folders& folders_;
  std::string bank_path_;
  std::string output_path_;
  std::optional<Failure> bank_unread_;
  // The audio, with the run's synthesizer; none without it.
  AudioSynth* synth_;
  std::string song_name_;
  std::string song_typed_;
  platform::ReplacingOutput audio_;
  std::string audio_path_;
  std::optional<AudioOutput> audio_output_;
  // The picture, when one is drawn; without /O or --output the MIDI file
  // goes nowhere.
  const PictureOutput* picture_;
  platform::ReplacingOutput picture_output_;
  std::string picture_path_;
  bool midi_discarded_ = false;
};

Failure Run::file_failure(FailureKind kind, const std::string& path, int error) {
  Failure failed{kind, path, error, 0};
  if (kind == FailureKind::OutputNotPlainFile && platform::kind_of(path) == platform::PathKind::Folder) {
    failed.error = EISDIR;
  }
  return failed;
}

Failure Run::failure(FailureKind kind, int error) const {
  Failure failed{kind, "", error, 0};
  switch (file_of(kind)) {
    case RunFile::Bank:
      failed.path = bank_path_;
      break;
    case RunFile::Song:
      failed.path = song_.path;
      break;
    case RunFile::Output:
      return file_failure(kind, output_path_, error);
  }
  switch (kind) {
    case FailureKind::BankNotOpened:
      // The names that were not found are told as the user typed them.
      failed.path = find_spelling(complete_name(settings_.bank_file_name.value_or("STANDARD.BNK"), ".BNK"),
                                  complete_name(bank_as_typed_, ".BNK"), folders_);
      break;
    case FailureKind::SongNotOpened:
      failed.path = song_.shown;
      break;
    case FailureKind::SongNotLoaded:
    case FailureKind::SongNotRead:
      failed.number = song_.standard_input ? song_size_ : platform::file_size(song_.path).value_or(0);
      break;
    case FailureKind::SongCountNegative:
      failed.number = conversion_.negative_count_at();
      break;
    case FailureKind::SongNotTimed:
      failed.number = conversion_.ticks_per_beat();
      break;
    case FailureKind::OutputNotPlainFile:
    case FailureKind::BankNotPlainFile:
    case FailureKind::SongNotPlainFile:
    case FailureKind::NotABank:
    case FailureKind::OutputIsInput:
    case FailureKind::OutputNotCreated:
    case FailureKind::OutputNotWritten:
      break;
  }
  return failed;
}

std::optional<Failure> Run::open_bank() {
  bank_path_ = find_spelling(complete_name(settings_.bank_file_name.value_or("STANDARD.BNK"), ".BNK"), "", folders_);
  platform::InputFile bank = platform::open_input_file(bank_path_);
  if (bank.special_file) return failure(FailureKind::BankNotPlainFile);
  if (!bank.file.is_open()) return failure(FailureKind::BankNotOpened, bank.error);
  if (const std::optional<FailureKind> refused = conversion_.open_bank(std::move(bank.file))) {
    return failure(*refused);
  }
  return std::nullopt;
}

std::optional<Failure> Run::open_all() {
  if (std::optional<Failure> failed = open_bank()) {
    // A summary tells the song without the bank.
    if (!settings_.info) return failed;
    bank_unread_ = std::move(failed);
  }

  platform::File song_file;
  if (song_.standard_input) {
    platform::StandardInputCopy copy = platform::copy_standard_input();
    if (!copy.file.is_open()) {
      conversion_.close();
      return failure(FailureKind::SongNotOpened, copy.error);
    }
    song_size_ = copy.size;
    song_file = std::move(copy.file);
  } else {
    platform::InputFile song = platform::open_input_file(song_.path);
    if (!song.file.is_open()) {
      conversion_.close();
      return failure(song.special_file ? FailureKind::SongNotPlainFile : FailureKind::SongNotOpened, song.error);
    }
    song_file = std::move(song.file);
  }

  midi_discarded_ = picture_ != nullptr && !settings_.output_file_name && !settings_.output_to_standard_output;
  if (settings_.info || midi_discarded_) {
    // The summary converts as usual, into nothing; so does a picture
    // without a MIDI file.
    piped_output_ = platform::discarding_file();
    if (!piped_output_.is_open()) return failure(FailureKind::OutputNotCreated, errno);
    output_file_ = &piped_output_;
  } else if (settings_.output_to_standard_output) {
    output_path_ = "standard output";
    int error = 0;
    piped_output_ = platform::anonymous_temporary_file(error);
    if (!piped_output_.is_open()) return failure(FailureKind::OutputNotCreated, error);
    output_file_ = &piped_output_;
  } else if (synth_ != nullptr && !settings_.output_file_name) {
    // The audio alone: the General MIDI file it plays is made apart, in a
    // temporary file of its own.
    piped_output_ = platform::discarding_file();
    if (!piped_output_.is_open()) return failure(FailureKind::OutputNotCreated, errno);
    output_file_ = &piped_output_;
  } else {
    if (std::optional<Failure> failed = create_output()) return failed;
  }
  if (synth_ != nullptr && !settings_.info) {
    if (std::optional<Failure> failed = create_audio()) return failed;
  }
  if (picture_ != nullptr) {
    if (std::optional<Failure> failed = create_picture()) return failed;
  }

  const std::string read_from = song_.standard_input ? "(standard input)" : song_.path;
  if (const std::optional<FailureKind> loaded = conversion_.load_song(std::move(song_file), read_from)) {
    return failure(*loaded);
  }
  return std::nullopt;
}

std::optional<Failure> Run::create_output() {
  if (settings_.output_file_name) {
    output_path_ = find_spelling(*settings_.output_file_name, output_file_name_as_typed_.value_or(""), folders_);
  } else {
    output_path_ = song_.derived_output;
  }
  if (platform::is_null_device(output_path_)) {
    int error = 0;
    piped_output_ = platform::open_null_device(output_path_, error);
    if (!piped_output_.is_open()) return failure(FailureKind::OutputNotCreated, error);
    null_output_ = true;
    output_file_ = &piped_output_;
    return std::nullopt;
  }
  if (std::optional<Failure> failed = create_replacing(output_, output_path_, false)) return failed;
  output_file_ = &output_.file();
  return std::nullopt;
}

std::optional<Failure> Run::create_replacing(platform::ReplacingOutput& file, const std::string& path,
                                             bool beside_midi) {
  using Status = platform::ReplacingOutput::Result::Status;
  const auto refused = [&path](const platform::ReplacingOutput::Result& result) -> std::optional<Failure> {
    switch (result.status) {
      case Status::Done:
        return std::nullopt;
      case Status::NotPlainFile:
        return file_failure(FailureKind::OutputNotPlainFile, path);
      case Status::SystemError:
        return file_failure(FailureKind::OutputNotCreated, path, result.error);
    }
    return std::nullopt;  // not reached: the value is always one of the statuses
  };
  // The file its name leads to, through its links; that file is compared
  // with every input of the run (the song, the bank and the map) and, for a
  // file beside the MIDI file, with that one.
  if (std::optional<Failure> failed = refused(file.resolve(path))) return failed;
  const bool is_input = (!song_.standard_input && file.is_file(song_.path)) || file.is_file(bank_path_) ||
                        (settings_.gm_map_file && file.is_file(*settings_.gm_map_file));
  const bool is_midi = beside_midi && ((!output_.target().empty() && file.target() == output_.target()) ||
                                       (!output_path_.empty() && file.is_file(output_path_)));
  if (is_input || is_midi) return file_failure(FailureKind::OutputIsInput, path);
  return refused(file.create(settings_.sync ? platform::ReplacingOutput::Durability::Synced
                                            : platform::ReplacingOutput::Durability::AsUsual));
}

std::optional<Failure> Run::create_picture() {
  const std::string& named = picture_->file_name;
  if (picture_->beside_song) {
    // The song's output name, with the picture's extension as typed.
    const std::string& derived = song_.derived_output;
    picture_path_ = derived.substr(0, derived.rfind('.')) + named;
  } else {
    picture_path_ = named;
  }
  if (std::optional<Failure> failed = create_replacing(picture_output_, picture_path_, true)) return failed;
  conversion_.draw_picture(picture_output_.file(), picture_->format, picture_->module.get());
  return std::nullopt;
}

std::optional<Failure> Run::create_audio() {
  if (!audio_named_after_song(settings_)) {
    audio_path_ = *settings_.render_file;
  } else if (settings_.output_file_name) {
    audio_path_ = find_song_names(song_name_, song_typed_, to_upper(settings_.render_file->substr(1)), folders_)
                      .derived_output;
  } else {
    audio_path_ = song_.derived_output;
  }
  if (std::optional<Failure> failed = create_replacing(audio_, audio_path_, true)) return failed;
  audio_output_.emplace(AudioOutput{*synth_, audio_.descriptor(), settings_.render_format, false, 0, {}});
  return std::nullopt;
}

std::optional<Failure> Run::convert(platform::Console& console) {
  AudioOutput* audio = audio_output_ ? &*audio_output_ : nullptr;
  if (const std::optional<FailureKind> failed = conversion_.convert(*output_file_, console, audio)) {
    if (audio != nullptr && audio->failed) return file_failure(*failed, audio_path_, audio->error);
    return failure(*failed, *failed == FailureKind::OutputNotWritten ? output_file_->write_error() : 0);
  }
  if (picture_ != nullptr && !conversion_.picture_drawn()) {
    const int error = picture_output_.file().write_error();
    return file_failure(FailureKind::OutputNotWritten, picture_path_, error != 0 ? error : ENOMEM);
  }
  return std::nullopt;
}

std::optional<Failure> Run::commit_output() {
  if (picture_ != nullptr) {
    const platform::ReplacingOutput::Result committed = picture_output_.commit();
    if (!committed.done()) return file_failure(FailureKind::OutputNotWritten, picture_path_, committed.error);
  }
  if (settings_.info || midi_discarded_) return std::nullopt;
  if (audio_output_) {
    const platform::ReplacingOutput::Result committed = audio_.commit();
    if (!committed.done()) return file_failure(FailureKind::OutputNotWritten, audio_path_, committed.error);
    // The audio alone: no MIDI file.
    if (!settings_.output_file_name) return std::nullopt;
  }
  if (null_output_) {
    if (!piped_output_.flush()) return failure(FailureKind::OutputNotWritten, piped_output_.write_error());
    return std::nullopt;
  }
  if (settings_.output_to_standard_output) {
    if (const int error = platform::copy_to_standard_output(piped_output_)) {
      return failure(FailureKind::OutputNotWritten, error);
    }
    return std::nullopt;
  }
  const platform::ReplacingOutput::Result committed = output_.commit();
  if (!committed.done()) return failure(FailureKind::OutputNotWritten, committed.error);
  return std::nullopt;
}

void Run::close_all() {
  conversion_.close();
  output_.discard();
  audio_.discard();
  picture_output_.discard();
  piped_output_.close();
}

}  // namespace

SongNames names_of_song(const CommandLine& line, const Folders& folders) {
  const std::string name = line.settings.file_name.value_or("");
  const std::string typed = line.songs.empty() ? name : line.songs.back().typed;
  if (typed == STANDARD_INPUT_SONG) return standard_input_song_names();
  return find_song_names(name, typed, derived_extension(line.settings), folders);
}

namespace {

// convert_files, the other names of the run (the bank, an output name)
// looked for in `folders`; what kept a summary's bank from being read, in
// `bank_unread` when it is given. With `synth`, the run renders the song as
// audio too; with `picture`, it draws the song's picture.
std::optional<Failure> convert_song(const CommandLine& line, const SongNames& song, const Folders& folders,
                                    platform::Console& console, SongConversion& conversion,
                                    std::optional<Failure>* bank_unread = nullptr, AudioSynth* synth = nullptr,
                                    const PictureOutput* picture = nullptr) {
  Run run(line, song, folders, conversion, synth, picture);
  std::optional<Failure> opened = run.open_all();
  if (bank_unread != nullptr) *bank_unread = run.bank_unread();
  if (opened) return opened;
  if (std::optional<Failure> failed = run.convert(console)) return failed;
  return run.commit_output();
}

}  // namespace

std::optional<Failure> convert_files(const CommandLine& line, const SongNames& song, platform::Console& console,
                                     SongConversion& conversion) {
  return convert_song(line, song, KeptListing(), console, conversion);
}

std::optional<Failure> convert_files(const CommandLine& line, platform::Console& console) {
  const GmMap no_map;
  SongConversion conversion(conversion_settings(line.settings), no_map);
  const KeptListing folders;
  return convert_song(line, names_of_song(line, folders), folders, console, conversion);
}

namespace {

// How the summaries of --info --json are put together: one object, or an
// array of one object per song.
struct JsonSummaries {
  bool array = false;
  int printed = 0;
};

// Prints the JSON summary `object` of one song: alone, or as the next
// element of the array of --each.
void print_json_summary(const std::string& object, JsonSummaries& summaries, platform::Console& console) {
  if (summaries.array) console.print("%s", summaries.printed == 0 ? "" : ",\n");
  console.print("%s%s", object.c_str(), summaries.array ? "" : "\n");
  ++summaries.printed;
  console.flush();
}

// Converts the one song of `line`, printing its texts and, through
// `report`, its warnings and failure; with --info, prints the song's summary
// instead. Nothing when it converted; otherwise the failure's reason, as the
// closing line of several songs tells it.
std::optional<std::string> convert_one(const CommandLine& line, const SongNames& song, const Folders& folders,
                                       Report& report, JsonSummaries& summaries, const GmMap& map,
                                       AudioSynth* synth, const PictureOutput* picture) {
  const RunSettings& settings = line.settings;
  platform::Console& console = report.texts();
  SongConversion conversion(conversion_settings(settings), map);
  std::optional<Failure> bank_unread;
  const std::optional<Failure> failed = convert_song(line, song, folders, console, conversion, &bank_unread, synth,
                                                  picture);
  if (bank_unread && !settings.quiet) report.bank_unread(song.shown, *bank_unread);
  std::optional<std::string> reason;
  if (failed) reason = Report::failure_reason(*failed);
  if (settings.json) {
    // Every song has its object, with what was read and how its run ended.
    print_json_summary(conversion.json_summary(song.shown, reason), summaries, console);
  } else if (settings.info && conversion.converted()) {
    // What was read, also of a song that fails partway.
    console.print("%s", conversion.summary().c_str());
    console.flush();
  } else if (!settings.quiet && conversion.converted()) {
    // The warnings come once the progress line is closed.
    report.song_warnings(song.shown, conversion.warnings());
  }
  if (!failed) return std::nullopt;
  report.failure(*failed, settings.json, song.shown);
  return reason;
}

// A song of a run over several songs, as found on disk; one that is the
// file of an earlier song is converted with it, and names it.
struct FoundSong {
  SongName name;
  SongNames names;
  std::optional<std::size_t> same_as;
};

SongNames names_of(const SongName& name, const std::string& extension, const Folders& folders) {
  if (name.typed == STANDARD_INPUT_SONG) return standard_input_song_names();
  return find_song_names(name.name, name.typed, extension, folders);
}

// Paths, each with the first of a run's songs it belongs to, so that a song
// is compared with every earlier one at once: two paths are one when they
// are spelled alike, or both name one existing file.
class FirstHolders {
 public:
  // The first song whose path is `path`, or whose file is `identity`.
  std::optional<std::size_t> first(const std::string& path,
                                   const std::optional<platform::FileIdentity>& identity) const {
    std::optional<std::size_t> holder;
    if (const auto found = by_path_.find(path); found != by_path_.end()) holder = found->second;
    if (identity) {
      if (const auto found = by_identity_.find(*identity); found != by_identity_.end()) {
        holder = holder ? std::min(*holder, found->second) : found->second;
      }
    }
    return holder;
  }
  void add(const std::string& path, const std::optional<platform::FileIdentity>& identity, std::size_t song) {
    by_path_.emplace(path, song);
    if (identity) {
      std::size_t& holder = by_identity_.emplace(*identity, song).first->second;
      holder = std::min(holder, song);
    }
  }

 private:
  std::unordered_map<std::string, std::size_t> by_path_;
  std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> by_identity_;
};

// The derived outputs of a run's songs, as they are on disk while the run
// goes on: a song's output is refused when it is that of an earlier song,
// by its spelling or by the file it names now. Only the run's own outputs
// change what the earlier outputs name: each replaces or makes the file it
// leads to, and a missing output (of a song that failed) may come to name
// the file that a later song makes where it leads.
class EarlierOutputs {
 public:
  explicit EarlierOutputs(KeptListing& folders) : folders_(folders) {}

  // The first earlier song whose output is `output`, spelled alike or
  // naming the same file now; nothing when there is none. Every earlier
  // song must have been added.
  std::optional<std::size_t> holder(const std::string& output) {
    now_ = platform::identity_of(output);
    return holders_.first(output, now_);
  }
  // Adds song `song`, the last asked for, with its output `output`, once it
  // is done with; `wrote` when it may have written its output.
  void add(std::size_t song, const std::string& output, bool wrote) {
    if (wrote) {
      const std::optional<platform::FileIdentity> before = now_;
      now_ = platform::identity_of(output);
      if (now_ && now_ != before) made(output);
    }
    holders_.add(output, now_, song);
    if (!now_) {
      if (const std::optional<platform::EntryPlace> place = platform::place_of(output)) {
        missing_[*place].push_back({song, output});
      }
    }
  }

 private:
  struct Missing {
    std::size_t song;
    std::string output;
  };

  // The run has made or replaced the file `output` leads to.
  void made(const std::string& output) {
    if (missing_.empty() && !folders_.keeps_folders()) return;
    const std::optional<platform::EntryPlace> place = platform::place_of(output);
    if (!place) return;
    folders_.created(*place);
    const auto found = missing_.find(*place);
    if (found == missing_.end()) return;
    std::vector<Missing> still;
    for (const Missing& earlier : found->second) {
      if (const std::optional<platform::FileIdentity> identity = platform::identity_of(earlier.output)) {
        holders_.add(earlier.output, identity, earlier.song);
      } else {
        still.push_back(earlier);
      }
    }
    if (still.empty()) {
      missing_.erase(found);
    } else {
      found->second = std::move(still);
    }
  }

  KeptListing& folders_;
  FirstHolders holders_;
  std::optional<platform::FileIdentity> now_;  // what the output last asked for names
  // The earlier outputs that name no file, by the place they lead to.
  std::unordered_map<platform::EntryPlace, std::vector<Missing>, platform::EntryPlaceHash> missing_;
};

// Converts every song of `line` in turn, each into its own derived output,
// and ends with one line that counts them.
int convert_each(const CommandLine& line, Report& report, const GmMap& map, AudioSynth* synth,
                 const PictureOutput* picture) {
  platform::Console& console = report.texts();
  JsonSummaries summaries{true, 0};
  if (line.settings.info && line.settings.json) console.print("[\n");
  const std::string extension = derived_extension(line.settings);
  std::vector<FoundSong> songs;
  // Every song is found before the first is converted; the other names of
  // each run are looked for in the same folders, which learn of every
  // output the run makes.
  KeptListing folders;
  {
    FirstHolders named;
    for (const SongName& name : line.songs) {
      SongNames names = names_of(name, extension, folders);
      const std::optional<platform::FileIdentity> identity =
          names.standard_input ? std::nullopt : platform::identity_of(names.shown);
      // The same file named twice is converted once; a summary, which
      // writes nothing, tells every name given.
      const std::optional<std::size_t> earlier =
          line.settings.info ? std::nullopt : named.first(names.shown, identity);
      if (!earlier) named.add(names.shown, identity, songs.size());
      songs.push_back({name, std::move(names), earlier});
    }
  }

  // Only a run that writes its output into a file changes the folders.
  const bool writes = !line.settings.info && !line.settings.output_to_standard_output;
  // Each song's run gets the line with that song alone; the others and the
  // line's warnings, printed once before the songs, are not copied for it.
  CommandLine each_song = line;
  each_song.songs.clear();
  each_song.warnings.clear();
  EarlierOutputs outputs(folders);
  int converted = 0;
  std::vector<Report::SongFailure> failures;
  std::vector<bool> done(songs.size(), false);  // each song's outcome, for the names of its file after it
  const bool heading = !line.settings.quiet && !line.settings.info;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const FoundSong& song = songs[i];
    if (song.same_as) {
      const FoundSong& earlier = songs[*song.same_as];
      if (!line.settings.quiet) report.same_song(song.names.shown, earlier.names.shown, line.settings.info);
      done[i] = done[*song.same_as];
      if (done[i]) {
        ++converted;
      } else {
        failures.push_back({song.names.shown, Report::same_song_reason(earlier.names.shown)});
      }
      continue;
    }
    std::optional<std::string> reason;
    // Summaries have no outputs to share.
    const std::optional<std::size_t> holder =
        line.settings.info ? std::nullopt : outputs.holder(song.names.derived_output);
    if (holder) {
      const FoundSong& earlier = songs[*holder];
      report.output_taken(song.names.shown, song.names.derived_output, earlier.names.shown);
      reason = Report::output_taken_reason(song.names.derived_output, earlier.names.shown);
    } else {
      CommandLine one = each_song;
      one.songs = {song.name};
      one.settings.file_name = song.name.name;
      if (heading) report.song_heading(song.names.shown);
      reason = convert_one(one, song.names, folders, report, summaries, map, synth, picture);
    }
    // What the last song does to the folders matters to no other.
    if (i + 1 < songs.size()) outputs.add(i, song.names.derived_output, writes && !holder);
    done[i] = !reason;
    if (reason) {
      failures.push_back({song.names.shown, *reason});
    } else {
      ++converted;
    }
  }
  if (line.settings.info && line.settings.json) console.print("%s]\n", summaries.printed == 0 ? "" : "\n");
  console.flush();
  const bool all = converted == static_cast<int>(songs.size());
  // A summary reads the songs it does not convert.
  if (!all || !line.settings.quiet) report.each_closing(line.settings.info, converted, songs.size(), failures);
  return all ? EXIT_CONVERTED : EXIT_FAILED;
}

// Whether a song named on the command line is a file there (a folder is
// not): as its run will look for it.
bool names_an_existing_song(const SongName& song) {
  const SongNames names = find_song_names(song.name, song.typed, "MDI", disk_folders());
  const platform::PathKind kind = platform::kind_of(names.path);
  return kind == platform::PathKind::PlainFile || kind == platform::PathKind::Other;
}

bool is_standard_input(const SongName& song) { return song.typed == STANDARD_INPUT_SONG; }

}  // namespace

int run_program(const std::vector<std::string>& arguments, platform::Console& console,
                platform::Console& errors) {
  CommandLine line = read_command_line(arguments, names_an_existing_song);
  Report early(console, errors);
  switch (line.action) {
    case CommandLineAction::Invalid:
      early.refused(line.error);
      return EXIT_USAGE;
    case CommandLineAction::Usage:
    case CommandLineAction::MissingFileName:
      // How the arguments that look like paths were read tells why no song
      // was found.
      if (!line.settings.quiet) early.warnings(line.path_readings);
      print_usage(console);
      return EXIT_USAGE;
    case CommandLineAction::Help:
      print_help(console);
      return EXIT_CONVERTED;
    case CommandLineAction::Version:
      console.print("Tuneweld %s\n", TUNEWELD_VERSION);
      return EXIT_CONVERTED;
    case CommandLineAction::GmPrograms:
      console.print("%s", gm_program_listing().c_str());
      return EXIT_CONVERTED;
    case CommandLineAction::Convert:
      break;
  }
  if (line.settings.json) line.settings.info = true;
  if (line.settings.info) {
    // A summary writes no file.
    line.settings.output_file_name.reset();
    line.settings.output_to_standard_output = false;
    line.settings.render_file.reset();
  }
  if (line.settings.each && line.songs.size() > 1 && line.settings.render_file &&
      !audio_named_after_song(line.settings)) {
    early.refused("an audio name (--render) takes one song, not the " + std::to_string(line.songs.size()) +
                  " songs of --each; --render .wav (or .flac, .ogg) names each song's audio after it");
    return EXIT_USAGE;
  }
  if (line.settings.each && line.songs.size() > 1 && line.settings.output_file_name) {
    early.refused("an output name (/O or --output) takes one song, not the " + std::to_string(line.songs.size()) +
                  " songs of --each");
    return EXIT_USAGE;
  }
  // The song "-" is read from standard input; its output goes to standard
  // output unless a name is given for it.
  const bool from_input = line.settings.each ? std::any_of(line.songs.begin(), line.songs.end(), is_standard_input)
                                             : is_standard_input(line.songs.back());
  if (from_input) {
    if (line.songs.size() > 1 && line.settings.each) {
      early.refused("the song - (standard input) is converted alone, not with the other songs of --each");
      return EXIT_USAGE;
    }
    if (platform::standard_input_is_terminal()) {
      early.refused("standard input is a terminal; the song - is read from it "
                    "(redirect it from a file or a pipe, or name the song's file)");
      return EXIT_USAGE;
    }
    // Audio and pictures are named after the song beside it when their name
    // is an extension alone, and this song has no name.
    const auto extension_alone = [](const std::optional<std::string>& name) {
      return name && name->size() > 1 && (*name)[0] == '.' && name->find_first_of("./", 1) == std::string::npos;
    };
    if (extension_alone(line.settings.render_file) || extension_alone(line.settings.picture_file)) {
      early.refused("the song - (standard input) has no name to name its audio or picture after; "
                    "give --render or --picture a file name");
      return EXIT_USAGE;
    }
    // Without a name, the MIDI file goes to standard output, unless the run
    // makes audio or a picture, which write no MIDI file of their own.
    if (!line.settings.info && !line.settings.output_file_name && !line.settings.render_file &&
        !line.settings.picture_file) {
      line.settings.output_to_standard_output = true;
    }
  }
  if (line.settings.output_to_standard_output && platform::standard_output_is_terminal()) {
    early.refused("standard output is a terminal; the MIDI file is not written to it "
                  "(redirect it, or name a file with --output)");
    return EXIT_USAGE;
  }
  std::optional<PictureOutput> picture;
  if (line.settings.picture_file) {
    const std::string& named = *line.settings.picture_file;
    const std::optional<PictureFormat> format = picture_format(named);
    if (!format) {
      early.refused("the picture of --picture is a .png or a .svg file, not '" + printable(named) + "'");
      return EXIT_USAGE;
    }
    picture.emplace();
    picture->file_name = named;
    picture->format = *format;
    // ".png" alone: the picture of each song beside it, named after it.
    picture->beside_song = named.size() > 1 && named[0] == '.' && named.find_first_of("./", 1) == std::string::npos;
    if (line.settings.each && line.songs.size() > 1 && !picture->beside_song) {
      early.refused("a picture's name (--picture) takes one song, not the " + std::to_string(line.songs.size()) +
                    " songs of --each; --picture " + (*format == PictureFormat::Png ? ".png" : ".svg") +
                    " names each after its song");
      return EXIT_USAGE;
    }
  }
  // With the MIDI file on standard output, every text goes to standard error.
  Report report(line.settings.output_to_standard_output ? errors : console, errors);
  // The map is read before any bank or song is opened: a map that cannot be
  // read stops the run with nothing opened or created.
  GmMap map;
  if (line.settings.gm_map_file) {
    if (const std::optional<GmMapError> error = read_gm_map(*line.settings.gm_map_file, map)) {
      report.map_refused(*error);
      return EXIT_FAILED;
    }
  }
  // So is the synthesizer of the audio, with its SoundFont, once for every
  // song of the run.
  std::unique_ptr<AudioSynth> synth;
  if (line.settings.render_file) {
    std::string error;
    synth = AudioSynth::open(soundfont_candidates(line.settings), line.settings.render_rate, error);
    if (!synth) {
      report.synth_refused(error);
      return EXIT_FAILED;
    }
  }
  if (picture && picture->format == PictureFormat::Png) {
    // Cairo is loaded only now, by a run that draws with it.
    std::string error;
    picture->module = PictureModule::load(error);
    if (!picture->module) {
      report.picture_module_missing(error);
      return EXIT_FAILED;
    }
  }
  if (!line.settings.quiet) report.warnings(line.warnings);

  const PictureOutput* drawn = picture ? &*picture : nullptr;
  if (line.settings.each) return convert_each(line, report, map, synth.get(), drawn);
  JsonSummaries summaries;
  const KeptListing folders;
  const SongNames song = names_of_song(line, folders);
  return convert_one(line, song, folders, report, summaries, map, synth.get(), drawn) ? EXIT_FAILED
                                                                                      : EXIT_CONVERTED;
}

}  // namespace tuneweld
