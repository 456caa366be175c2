// One run of the program: the command line, the three files, the conversion
// and the one message of a failed run.
#include "driver/run.h"

#include <cerrno>
#include <utility>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "driver/convert_song.h"
#include "driver/convert_song_gm.h"
#include "driver/file_names.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/replacing_output.h"
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

namespace {

// The state of one run, from the opening of its files to their closing. The
// output replaces a file of its name only once the whole song has converted,
// so a failed run leaves such a file as it was.
class Run {
 public:
  Run(RunSettings settings, std::optional<std::string> output_file_name_as_typed, const GmMap& map,
      UnknownInstruments& unknown)
      : settings_(std::move(settings)),
        output_file_name_as_typed_(std::move(output_file_name_as_typed)),
        map_(map),
        unknown_(unknown) {}
  ~Run() { close_all(); }

  // Opens the bank, the song and the output, and loads the song; stops at
  // the first failure.
  std::optional<Failure> open_all();
  std::optional<Failure> convert(platform::Console& console);
  // Puts the finished output in place of its name.
  std::optional<Failure> commit_output();
  void close_all();

 private:
  Failure failure(FailureKind kind, int error = 0) const;
  std::optional<Failure> output_failure(const platform::ReplacingOutput::Result& result) const;

  RunSettings settings_;
  std::optional<std::string> output_file_name_as_typed_;
  const GmMap& map_;
  UnknownInstruments& unknown_;
  BankHandle bank_;
  SongFile song_;
  Scheduler scheduler_;
  platform::ReplacingOutput output_;
  std::string bank_path_;
  std::string output_path_;
};

Failure Run::failure(FailureKind kind, int error) const {
  switch (file_of(kind)) {
    case RunFile::Bank:
      return {kind, bank_path_, error};
    case RunFile::Song:
      return {kind, song_.path, error};
    case RunFile::Output:
      return {kind, output_path_, error};
  }
  return {kind, "", error};  // not reached: the value is always one of the files
}

std::optional<Failure> Run::output_failure(const platform::ReplacingOutput::Result& result) const {
  using Status = platform::ReplacingOutput::Result::Status;
  switch (result.status) {
    case Status::Done:
      return std::nullopt;
    case Status::NotPlainFile:
      return failure(FailureKind::OutputNotPlainFile);
    case Status::SystemError:
      return failure(FailureKind::OutputNotCreated, result.error);
  }
  return std::nullopt;  // not reached: the value is always one of the statuses
}

std::optional<Failure> Run::open_all() {
  bank_path_ = find_spelling(complete_name(settings_.bank_file_name.value_or("STANDARD.BNK"), ".BNK"));
  platform::InputFile bank = platform::open_input_file(bank_path_);
  if (bank.special_file) return failure(FailureKind::BankNotPlainFile);
  if (!bank.file.is_open()) return failure(FailureKind::BankNotOpened, bank.error);
  if (open_bank(std::move(bank.file), bank_) != BANK_OK) return failure(FailureKind::NotABank);

  song_.path = find_spelling(complete_name(*settings_.file_name, ".ROL"));
  platform::InputFile song = platform::open_input_file(song_.path);
  if (!song.file.is_open()) {
    close_bank(bank_);
    return failure(song.special_file ? FailureKind::SongNotPlainFile : FailureKind::SongNotOpened, song.error);
  }
  song_.handle = std::move(song.file);

  if (settings_.output_file_name) {
    output_path_ = find_spelling(*settings_.output_file_name, output_file_name_as_typed_.value_or(""));
  } else {
    output_path_ = derive_output_name(song_.path, settings_.gm ? "MID" : "MDI");
  }
  // The output is the file its name leads to, through its links; that file
  // is compared with the song and the bank.
  if (const std::optional<Failure> refused = output_failure(output_.resolve(output_path_))) return refused;
  if (platform::same_file(output_.target(), song_.path) || platform::same_file(output_.target(), bank_path_)) {
    return failure(FailureKind::OutputIsInput);
  }
  if (const std::optional<Failure> refused = output_failure(output_.create())) return refused;

  if (const std::optional<FailureKind> loaded = load_for_conversion(song_, scheduler_, settings_)) {
    return failure(*loaded);
  }
  return std::nullopt;
}

std::optional<Failure> Run::convert(platform::Console& console) {
  const std::optional<FailureKind> failed =
      settings_.gm ? convert_song_gm(settings_, scheduler_, map_, gm_track_name(song_.path), output_.file(), console,
                                     unknown_)
                   : convert_song(settings_, scheduler_, bank_, output_.file(), console);
  if (failed) {
    return failure(*failed, *failed == FailureKind::OutputNotWritten ? output_.file().write_error() : 0);
  }
  return std::nullopt;
}

std::optional<Failure> Run::commit_output() {
  const platform::ReplacingOutput::Result committed = output_.commit();
  if (!committed.done()) return failure(FailureKind::OutputNotWritten, committed.error);
  return std::nullopt;
}

void Run::close_all() {
  if (bank_.is_open()) close_bank(bank_);
  song_.handle.close();
  output_.discard();
}

}  // namespace

std::optional<Failure> convert_files(CommandLine line, platform::Console& console, const GmMap& map,
                                     UnknownInstruments* unknown) {
  UnknownInstruments ignored;
  Run run(std::move(line.settings), std::move(line.output_file_name_as_typed), map,
          unknown != nullptr ? *unknown : ignored);
  if (std::optional<Failure> failed = run.open_all()) return failed;
  if (std::optional<Failure> failed = run.convert(console)) return failed;
  return run.commit_output();
}

int run_program(const std::vector<std::string>& arguments, platform::Console& console,
                platform::Console& errors) {
  CommandLine line = read_command_line(arguments);
  switch (line.action) {
    case CommandLineAction::Usage:
    case CommandLineAction::MissingFileName:
      print_usage(console);
      return EXIT_USAGE;
    case CommandLineAction::Help:
      print_help(console);
      return EXIT_CONVERTED;
    case CommandLineAction::Version:
      console.print("Tuneweld %s\n", TUNEWELD_VERSION);
      return EXIT_CONVERTED;
    case CommandLineAction::Convert:
      break;
  }

  // The map is read before the bank and the song are opened: a map that
  // cannot be read stops the run with nothing opened or created.
  GmMap map;
  if (line.settings.gm_map_file) {
    if (const std::optional<GmMapError> error = read_gm_map(*line.settings.gm_map_file, map)) {
      errors.print("%s\n", gm_map_message(*error).c_str());
      return EXIT_FAILED;
    }
  }

  // The line of a failure is its fixed text alone; the path and the error
  // number it carries are not printed.
  UnknownInstruments unknown;
  const std::optional<Failure> failed = convert_files(std::move(line), console, map, &unknown);
  for (const std::string& warning : unknown.warnings()) errors.print("tuneweld: warning: %s\n", warning.c_str());
  if (failed) {
    console.print("%s", message_of(failed->kind));
    return EXIT_FAILED;
  }
  return EXIT_CONVERTED;
}

}  // namespace tuneweld
