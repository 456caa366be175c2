#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "driver/command_line.h"
#include "driver/convert_song.h"
#include "driver/file_names.h"
#include "midi/track_writer.h"
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

namespace {

// Results of open_all; -7 and -8 are the output's own.
constexpr int16_t OPENED = 0;
constexpr int16_t BANK_FAILED = -6;
constexpr int16_t SONG_NOT_OPENED = -2;
constexpr int16_t SONG_NOT_READ = -3;
constexpr int16_t OUTPUT_IS_INPUT = -7;
constexpr int16_t OUTPUT_NOT_CREATED = -8;

const char* message_of(int16_t code) {
  switch (code) {
    case BANK_FAILED:
      return "Unable to open instrument bank file \n";
    case SONG_NOT_OPENED:
      return "Unable to open input file \n";
    case SONG_NOT_READ:
      return "Error reading file \n";
    case OUTPUT_IS_INPUT:
      return "Output file would overwrite an input file \n";
    case OUTPUT_NOT_CREATED:
      return "Unable to create output file \n";
    default:
      return "";
  }
}

// The state of one run. The output is written to a temporary file beside its
// final name and renamed over it only once the whole song has converted, so a
// failed run leaves an existing file of that name as it was.
class Run {
 public:
  explicit Run(RunSettings settings) : settings_(std::move(settings)) {}
  ~Run() { close_all(); }

  int16_t open_all();
  ConversionResult convert(platform::Console& console);
  // Renames the finished output into place; false when that fails.
  bool commit_output();
  void close_all();

 private:
  int16_t open_bank_file(const std::string& name);
  bool create_output();

  RunSettings settings_;
  BankHandle bank_;
  SongFile song_;
  Scheduler reader_;
  platform::File output_;
  TrackWriter writer_;
  std::string bank_path_;
  std::string output_path_;
  std::string temporary_path_;
};

int16_t Run::open_bank_file(const std::string& name) {
  bank_path_ = find_on_disk(complete_name(name, ".BNK"));
  return open_bank(bank_path_, 0, bank_);
}

bool Run::create_output() {
  struct stat existing;
  const bool replaces = ::stat(output_path_.c_str(), &existing) == 0;
  // Only a plain file is replaced by the finished output: a folder cannot be,
  // and a device or a pipe of that name must not be.
  if (replaces && !S_ISREG(existing.st_mode)) return false;
  std::string pattern = folder_of(output_path_) + "/.tuneweld-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return false;
  temporary_path_ = pattern;
  // mkstemp makes the file private; give it the mode a newly created output
  // would have, or that of the file it replaces.
  mode_t mode;
  if (replaces) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(descriptor, mode);
  output_ = platform::File::adopt(descriptor);
  writer_.output_handle = &output_;
  return true;
}

int16_t Run::open_all() {
  if (open_bank_file(settings_.bank_file_name.value_or("STANDARD.BNK")) < 0) return BANK_FAILED;

  song_.path = find_on_disk(complete_name(*settings_.file_name, ".ROL"));
  // A folder opens for reading here, but it is no song.
  if (!is_folder(song_.path)) {
    song_.handle = platform::File::open(song_.path, platform::File::Mode::ReadOnly);
  }
  if (!song_.handle.is_open()) {
    close_bank(bank_);
    return SONG_NOT_OPENED;
  }

  if (settings_.output_file_name) {
    output_path_ = find_on_disk(*settings_.output_file_name,
                                settings_.output_file_name_as_typed.value_or(""));
  } else {
    output_path_ = derive_output_name(song_.path);
  }
  if (same_file(output_path_, song_.path) || same_file(output_path_, bank_path_)) {
    return OUTPUT_IS_INPUT;
  }
  if (!create_output()) return OUTPUT_NOT_CREATED;

  return load_for_conversion(song_, reader_, settings_);
}

ConversionResult Run::convert(platform::Console& console) {
  writer_.verbose = settings_.verbose != 0;
  writer_.console = &console;
  return convert_song(settings_, reader_, bank_, writer_, console);
}

bool Run::commit_output() {
  if (output_.close() != 0) return false;
  if (::rename(temporary_path_.c_str(), output_path_.c_str()) != 0) return false;
  temporary_path_.clear();
  return true;
}

void Run::close_all() {
  if (bank_.is_open()) close_bank(bank_);
  song_.handle.close();
  output_.close();
  if (!temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

}  // namespace

int run_program(const std::vector<std::string>& arguments, platform::Console& console) {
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

  Run run(std::move(line.settings));
  const int16_t opened = run.open_all();
  if (opened != OPENED) {
    console.print("%s", message_of(opened));
    return EXIT_FAILED;
  }
  switch (run.convert(console)) {
    case ConversionResult::ReadFailed:
      console.print("%s", message_of(SONG_NOT_READ));
      return EXIT_FAILED;
    case ConversionResult::WriteFailed:
      console.print("Unable to write output file \n");
      return EXIT_FAILED;
    case ConversionResult::Converted:
      break;
  }
  if (!run.commit_output()) {
    console.print("Unable to write output file \n");
    return EXIT_FAILED;
  }
  return EXIT_CONVERTED;
}

}  // namespace tuneweld
