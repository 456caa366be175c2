// Reading the command line into the run's settings, and the usage and help texts.
#include "driver/command_line.h"

#include "common/name_field.h"

#include <getopt.h>

#include <array>
#include <optional>

#include "common/letter_case.h"
#include "conversion/picture_canvas.h"

namespace tuneweld {

namespace {

// The options that begin with "-". A new option is one row here and one case
// in apply_option; its help line goes into print_help.
enum class OptionId {
  Bank,
  Output,
  Verbose,
  BendRange,
  Quiet,
  Info,
  Json,
  Each,
  Gm,
  GmMap,
  Tracks,
  GmPrograms,
  Sync,
  Render,
  Rate,
  SoundFont,
  Picture,
  PictureWidth,
  Help,
  Version,
};

// One row drives three things: the table and letter string built for getopt_long, the lookup of
// its answers, and the wording of long-option errors.
struct OptionEntry {
  const char* long_name;
  char short_name;  // 0 for none
  bool takes_value;
  OptionId id;
};

constexpr std::array<OptionEntry, 20> OPTIONS = {{
    {"bank", 'b', true, OptionId::Bank},
    {"output", 'o', true, OptionId::Output},
    {"verbose", 'v', false, OptionId::Verbose},
    {"bend-range", 'r', true, OptionId::BendRange},
    {"quiet", 'q', false, OptionId::Quiet},
    {"info", 0, false, OptionId::Info},
    {"json", 0, false, OptionId::Json},
    {"each", 0, false, OptionId::Each},
    {"gm", 0, false, OptionId::Gm},
    {"gm-map", 0, true, OptionId::GmMap},
    {"tracks", 0, false, OptionId::Tracks},
    {"gm-programs", 0, false, OptionId::GmPrograms},
    {"sync", 0, false, OptionId::Sync},
    {"render", 0, true, OptionId::Render},
    {"rate", 0, true, OptionId::Rate},
    {"soundfont", 0, true, OptionId::SoundFont},
    {"picture", 0, true, OptionId::Picture},
    {"picture-width", 0, true, OptionId::PictureWidth},
    {"help", 'h', false, OptionId::Help},
    {"version", 'V', false, OptionId::Version},
}};

// getopt_long answers with the option's value field: its short letter, or
// for an option without one a number above every character.
constexpr int LONG_ONLY_BASE = 0x100;
// This is getopt_long's fixed answer for a plain argument when the letter string begins with "-",
// so no option may answer with the value 1.
constexpr int NON_OPTION = 1;  // an argument that is no option, in order

// "bank" answers 'b'; "info", in row 5 without a letter, answers 0x100 + 5 = 0x105. Starting above
// every character keeps the two ranges apart, so each row has its own answer as long as no short
// letter is used twice.
int answer_of(std::size_t row) {
  return OPTIONS[row].short_name != 0 ? OPTIONS[row].short_name : LONG_ONLY_BASE + static_cast<int>(row);
}

// The inverse of answer_of, found by computing each row's answer again; null when no row gives
// that answer.
const OptionEntry* entry_of_answer(int answer) {
  for (std::size_t row = 0; row < OPTIONS.size(); ++row) {
    if (answer_of(row) == answer) return &OPTIONS[row];
  }
  return nullptr;
}

// Why getopt_long refused a long option: it names no option, it is the start
// of several, or it was given a value it does not take.
std::string long_option_problem(const std::string& argument) {
  const std::size_t equals = argument.find('=');
  const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  const std::string shown = printable("--" + name);
  std::vector<std::string> candidates;
  for (const OptionEntry& entry : OPTIONS) {
    const std::string long_name = entry.long_name;
    if (long_name == name) {
      candidates = {long_name};
      break;
    }
    if (long_name.compare(0, name.size(), name) == 0) candidates.push_back(long_name);
  }
  if (candidates.size() > 1) {
    std::string list;
    for (const std::string& c : candidates) list += (list.empty() ? "--" : ", --") + c;
    return "option '" + shown + "' is ambiguous (" + list + ")";
  }
  if (candidates.size() == 1 && equals != std::string::npos) {
    return "option '--" + candidates[0] + "' takes no value";
  }
  return "unknown option '" + shown + "'";
}

std::string with_help_hint(const std::string& problem) { return problem + "; see tuneweld --help"; }

// The audio format of a file named `name`, by its extension in any case.
std::optional<AudioFormat> audio_format_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return std::nullopt;
  const std::string extension = to_upper(name.substr(dot + 1));
  if (extension == "WAV") return AudioFormat::Wav;
  if (extension == "FLAC") return AudioFormat::Flac;
  if (extension == "OGG") return AudioFormat::Ogg;
  return std::nullopt;
}

// The sample rates the synthesizer renders at.
constexpr uint32_t LOWEST_RATE = 8000;
constexpr uint32_t HIGHEST_RATE = 96000;

// The values of the options that take a number (-r, --rate,
// --picture-width): decimal digits alone, at most `most_digits` of them,
// from `lowest` to `highest`.
std::optional<uint32_t> whole_number(const std::string& text, uint32_t lowest, uint32_t highest,
                                     std::size_t most_digits = std::string::npos) {
  if (text.empty() || text.size() > most_digits) return std::nullopt;
  uint32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10u + static_cast<uint32_t>(c - '0');
    if (number > highest) return std::nullopt;  // before it could grow past its type
  }
  if (number < lowest) return std::nullopt;
  return number;
}

// The DOS options take their value right after the letter.
bool is_dos_option_with_value(char letter) { return letter == 'B' || letter == 'O' || letter == 'R'; }

// How a DOS option that looks like a path was read, for its warning.
std::string path_reading(const std::string& typed, char letter, const std::string& value) {
  std::string reading;
  if (is_dos_option_with_value(letter)) {
    reading = std::string("/") + letter + " with the value \"" + printable(value) + "\"";
    if (letter == 'R') reading += " (a bend range of " + std::to_string(parse_pitch_bend_range(value)) + ")";
  } else if (letter == 'P') {
    reading = "/P";
  } else {
    reading = '/';  // appended piece by piece: GCC 12 warns falsely on "/" + string
    reading += printable(std::string_view(&letter, 1));
    reading += ", an unknown option, ignored";
  }
  return printable(typed) + " read as " + reading + "; put -- before a path";
}

class Reader {
 public:
  Reader(CommandLine& line, const SongCheck& names_a_song)
      : line_(line), settings_(line.settings), names_a_song_(names_a_song) {}

  // A song name, or a DOS option; `typed` as the argument was given.
  void take_dos_argument(const std::string& typed, bool has_next) {
    const std::string argument = to_upper(typed);
    if (argument.empty() || argument[0] != '/') {
      take_song(argument, typed);
      return;
    }
    if (argument.size() < 2) return;  // a lone "/" is ignored
    // On this system an argument with another "/" is most likely a path:
    // it is the song when it names one, and otherwise its DOS reading is told.
    const bool looks_like_path = argument.find('/', 1) != std::string::npos;
    if (looks_like_path && names_a_song_ && names_a_song_(SongName{argument, typed})) {
      take_song(argument, typed);
      return;
    }
    const char letter = argument[1];
    const std::string value = argument.substr(2);
    if (is_dos_option_with_value(letter) && value.empty() && has_next) {
      const std::string spelled = std::string("/") + letter;
      const std::string long_form = letter == 'B' ? "--bank name" : letter == 'O' ? "--output name" : "--bend-range n";
      line_.warnings.push_back(spelled + " has an empty value; the value follows the letter: " + spelled +
                               (letter == 'R' ? "n" : "name") + ", or " + long_form);
    }
    if (looks_like_path) {
      line_.warnings.push_back(path_reading(typed, letter, value));
      line_.path_readings.push_back(line_.warnings.back());
    }
    switch (letter) {
      case 'B':
        settings_.bank_file_name = value;
        line_.bank_file_name_as_typed = typed.substr(2);
        break;
      case 'O':
        settings_.output_file_name = value;
        settings_.output_to_standard_output = false;
        line_.output_file_name_as_typed = typed.substr(2);
        break;
      case 'P':
        settings_.verbose = 1;
        break;
      case 'R':
        settings_.pitch_bend_range = parse_pitch_bend_range(value);
        break;
      default:
        break;  // unknown options are ignored
    }
  }

  // Every song is kept in the list while file_name is overwritten, so file_name is the last song
  // and is set exactly when the list is not empty.
  void take_song(const std::string& name, const std::string& typed) {
    settings_.file_name = name;
    line_.songs.push_back({name, typed});
  }

  // False when the option ends the reading (--help, --version, a value
  // refused). `option_as_typed` names the option in a refusal.
  bool apply_option(OptionId id, const std::string& value, const std::string& option_as_typed) {
    given_ |= 1u << static_cast<unsigned>(id);
    switch (id) {
      case OptionId::Bank:
        settings_.bank_file_name = value;
        line_.bank_file_name_as_typed = value;
        return true;
      case OptionId::Output:
        settings_.output_to_standard_output = value == "-";
        settings_.output_file_name = value;
        line_.output_file_name_as_typed = value;
        return true;
      case OptionId::Verbose:
        settings_.verbose = 1;
        return true;
      case OptionId::BendRange: {
        const std::optional<uint32_t> range = whole_number(value, 0, 127);
        if (!range) {
          line_.action = CommandLineAction::Invalid;
          line_.error = "option '" + option_as_typed + "' takes a whole number from 0 to 127, not \"" +
                        printable(value) + "\"";
          return false;
        }
        settings_.pitch_bend_range = static_cast<int16_t>(*range);
        return true;
      }
      case OptionId::Quiet:
        settings_.quiet = true;
        return true;
      case OptionId::Info:
        settings_.info = true;
        return true;
      case OptionId::Json:
        settings_.json = true;
        return true;
      case OptionId::Each:
        settings_.each = true;
        return true;
      case OptionId::Gm:
        settings_.rendition = RenditionKind::GeneralMidi;
        return true;
      case OptionId::GmMap:
        // The map's name is used as typed; it implies --gm.
        settings_.gm_map_file = value;
        settings_.rendition = RenditionKind::GeneralMidi;
        return true;
      case OptionId::Tracks:
        // Set once the line is read: --gm and --gm-map, before it or after,
        // keep it.
        tracks_ = true;
        return true;
      case OptionId::GmPrograms:
        line_.action = CommandLineAction::GmPrograms;
        return false;
      case OptionId::Sync:
        settings_.sync = true;
        return true;
      case OptionId::Render: {
        const std::optional<AudioFormat> format = audio_format_of(value);
        if (!format) {
          return refuse("--render names a file ending in .wav, .flac or .ogg, not '" + printable(value) + "'");
        }
        settings_.render_file = value;
        settings_.render_format = *format;
        return true;
      }
      case OptionId::Rate: {
        const std::optional<uint32_t> rate = whole_number(value, LOWEST_RATE, HIGHEST_RATE, 6);
        if (!rate) {
          return refuse("--rate takes a sample rate from " + std::to_string(LOWEST_RATE) + " to " +
                        std::to_string(HIGHEST_RATE) + " (frames a second), not '" + printable(value) + "'");
        }
        settings_.render_rate = *rate;
        return true;
      }
      case OptionId::SoundFont:
        settings_.soundfont_file = value;
        return true;
      case OptionId::Picture:
        settings_.picture_file = value;
        return true;
      case OptionId::PictureWidth: {
        // Whole pixels, within the widest picture.
        const std::optional<uint32_t> width = whole_number(value, MIN_PICTURE_WIDTH, MAX_PICTURE_WIDTH, 5);
        if (!width) {
          return refuse("--picture-width takes a number of pixels from " + std::to_string(MIN_PICTURE_WIDTH) +
                        " to " + std::to_string(MAX_PICTURE_WIDTH) + ", not '" + printable(value) + "'");
        }
        settings_.picture_width = static_cast<int>(*width);
        return true;
      }
      case OptionId::Help:
        line_.action = CommandLineAction::Help;
        return false;
      case OptionId::Version:
        line_.action = CommandLineAction::Version;
        return false;
    }
    return true;
  }

  // True once --tracks was read.
  bool tracks() const { return tracks_; }
  // True once the option `id` was read, in any of its forms.
  bool given(OptionId id) const { return (given_ >> static_cast<unsigned>(id)) & 1u; }

 private:
  // Ends the reading with the command line refused: false.
  bool refuse(const std::string& problem) {
    line_.action = CommandLineAction::Invalid;
    line_.error = with_help_hint(problem);
    return false;
  }

  CommandLine& line_;
  RunSettings& settings_;
  bool tracks_ = false;
  uint32_t given_ = 0;  // a bit for each OptionId read
  const SongCheck& names_a_song_;
};

}  // namespace

// Text without digits gives 0, and reading stops at the first character that is not a digit, so
// "12x" gives 12. No range is enforced: "70000" keeps its low 16 bits and gives 70000 - 65536 =
// 4464.
int16_t parse_pitch_bend_range(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned arithmetic wraps like the 32-bit accumulator it stands for.
  uint32_t number = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number = number * 10u + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  // Negating before the cut to 16 bits gives the two's complement result: "-5" becomes 0xFFFFFFFB,
  // its low half is 0xFFFB, and that is -5 as int16_t.
  if (negative) number = 0u - number;
  return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFFu));
}

CommandLine read_command_line(const std::vector<std::string>& arguments, const SongCheck& names_a_song) {
  CommandLine line;
  if (arguments.empty()) {
    line.action = CommandLineAction::Usage;
    return line;
  }

  // getopt_long's table and letters: "-" first hands out every other
  // argument in its place, ":" first answers a missing value with ':'.
  std::vector<option> long_options;
  std::string letters = "-:";
  for (std::size_t row = 0; row < OPTIONS.size(); ++row) {
    const OptionEntry& entry = OPTIONS[row];
    long_options.push_back({entry.long_name, entry.takes_value ? required_argument : no_argument, nullptr,
                            answer_of(row)});
    if (entry.short_name != 0) {
      letters += entry.short_name;
      if (entry.takes_value) letters += ':';
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> words = {"tuneweld"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Reader reader(line, names_a_song);
  optind = 0;  // a fresh scan, for every call
  opterr = 0;  // the messages are the run's own
  for (;;) {
    // The argument getopt_long is at: the one it starts, or the bundle of
    // short options it is inside.
    const int at = optind == 0 ? 1 : optind;
    const std::string current = at < argc ? words[static_cast<std::size_t>(at)] : "";
    const int answer = getopt_long(argc, argv.data(), letters.c_str(), long_options.data(), nullptr);
    if (answer == -1) break;
    if (answer == NON_OPTION) {
      reader.take_dos_argument(optarg, optind < argc);
      continue;
    }
    if (answer == '?' || answer == ':') {
      const bool is_long = current.compare(0, 2, "--") == 0;
      std::string problem;
      if (answer == ':') {
        const std::string shown = printable(is_long ? current.substr(0, current.find('='))
                                                    : std::string("-") + static_cast<char>(optopt));
        problem = "option '" + shown + "' needs a value";
      } else if (is_long) {
        problem = long_option_problem(current);
      } else {
        problem = "unknown option '" + printable(std::string("-") + static_cast<char>(optopt)) + "'";
      }
      line.action = CommandLineAction::Invalid;
      line.error = with_help_hint(problem);
      return line;
    }
    const OptionEntry* entry = entry_of_answer(answer);
    if (entry == nullptr) continue;  // not reached: every answer is in the table
    const bool is_long = current.compare(0, 2, "--") == 0;
    const std::string option_as_typed =
        is_long ? printable(current.substr(0, current.find('='))) : std::string("-") + entry->short_name;
    if (!reader.apply_option(entry->id, optarg != nullptr ? optarg : "", option_as_typed)) return line;
  }
  // --tracks is the General MIDI file of one track per voice, with or
  // without --gm.
  if (reader.tracks()) line.settings.rendition = RenditionKind::GeneralMidiTracks;
  // Options that do not go together, and options that mean nothing without
  // another. A file of tracks is written a voice a run, the audio and the
  // picture each from one run of the song: each is made by a command of its
  // own.
  const RunSettings& chosen = line.settings;
  const struct {
    bool refused;
    const char* why;
  } combinations[] = {
      {reader.tracks() && chosen.render_file && chosen.output_file_name,
       "--tracks writes no file beside --render; convert with --tracks in a run of its own"},
      {reader.tracks() && chosen.picture_file.has_value(),
       "--tracks draws no picture; draw it with --gm in a run of its own"},
      {chosen.render_file && chosen.picture_file, "--render and --picture are made in runs of their own"},
      {!chosen.render_file && reader.given(OptionId::Rate), "--rate is the sample rate of --render, which is not given"},
      {!chosen.render_file && reader.given(OptionId::SoundFont),
       "--soundfont gives the sounds of --render, which is not given"},
      {!chosen.picture_file && reader.given(OptionId::PictureWidth),
       "--picture-width is the width of --picture, which is not given"},
  };
  for (const auto& combination : combinations) {
    if (!combination.refused) continue;
    line.action = CommandLineAction::Invalid;
    line.error = with_help_hint(combination.why);
    return line;
  }
  // After "--" every argument is a song name, one that begins with "/" too.
  for (int i = optind; i < argc; ++i) {
    const std::string& typed = words[static_cast<std::size_t>(i)];
    reader.take_song(to_upper(typed), typed);
  }

  if (line.songs.size() > 1 && !line.settings.each) {
    std::string ignored;
    for (std::size_t i = 0; i + 1 < line.songs.size(); ++i) {
      ignored += (ignored.empty() ? "" : ", ") + printable(line.songs[i].typed);
    }
    line.warnings.push_back("only the last song named is converted (" + printable(line.songs.back().typed) +
                            "); ignored: " + ignored + "; --each converts every one");
  }
  line.action = line.settings.file_name ? CommandLineAction::Convert : CommandLineAction::MissingFileName;
  return line;
}
void print_usage(platform::Console& console) {
  console.print("Format: Tuneweld  <file_name> <options>\n");
  console.print("   <options>: /B bank_file_name\n");
  console.print("              /O output_file_name\n");
}

// Opens with the form most users type; the DOS form, the one the usage text
// of a command line without a song shows, follows it.
void print_help(platform::Console& console) {
  console.print(
      "Usage: tuneweld [OPTION]... SONG...\n"
      "  or:  tuneweld <file_name> [/Bbank_file_name] [/Ooutput_file_name] [/P] [/Rn]\n"
      "\n"
      "Converts a ROL song, with the instruments of a BNK bank, into a Standard\n"
      "MIDI File (format 0, one track).\n"
      "\n"
      "  SONG, <file_name>      the song; \".ROL\" is added when its file name has no\n"
      "                         \".\"; - reads it from standard input\n"
      "  /Bname, --bank name    the instrument bank (default STANDARD.BNK; \".BNK\" is\n"
      "                         added when its file name has no \".\"); also -b name\n"
      "  /Oname, --output name  the MIDI file to write, used as given (default: see\n"
      "                         below); --output - writes it to standard output;\n"
      "                         also -o name\n"
      "  /P, --verbose          trace every event and every byte written; also -v\n"
      "  /Rn, --bend-range n    the pitch-bend range to record (default 1); also -r n;\n"
      "                         0 to 127 after --bend-range and -r\n"
      "  --quiet                no progress line and no warnings; also -q\n"
      "  --each                 convert every song named, each into its own output\n"
      "  --info                 print what the song holds instead of converting it\n"
      "  --json                 the same as one JSON object (with --each, an array)\n"
      "  --gm                   write a General MIDI file (extension MID) that any\n"
      "                         synthesizer plays, instead of the MDI file\n"
      "  --gm-map file          General MIDI programs for instrument names, one\n"
      "                         \"NAME PROGRAM\" a line (implies --gm)\n"
      "  --tracks               the General MIDI file with one track per voice\n"
      "                         (format 1; implies --gm)\n"
      "  --gm-programs          list the built-in General MIDI table: each program\n"
      "                         with the words of instrument names that choose it\n"
      "  --sync                 put each output on disk (its bytes, then its name)\n"
      "                         before the run ends; slower\n"
      "  --render file          the song as audio through a General MIDI synthesizer:\n"
      "                         file.wav, .flac or .ogg; a bare .wav names it after\n"
      "                         the song; no MIDI file unless --output names one\n"
      "  --rate n               the audio's frames a second (default 44100)\n"
      "  --soundfont file       the sounds of --render (default: the system's\n"
      "                         /usr/share/sounds/sf2/default-GM.sf2)\n"
      "  --picture file         a piano roll of the song, PNG or SVG by the file's\n"
      "                         extension; no MIDI file unless /O or --output names\n"
      "                         one; --picture .png names it after the song\n"
      "  --picture-width n      the picture's width in pixels (default 1600)\n"
      "  --                     every later argument is a song name\n"
      "  --help, --version      this text (also -h); the version (also -V)\n"
      "\n"
      "The output, without /O: the song's path with everything after the first \".\"\n"
      "of its file name replaced by \"mdi\" when the song's extension on disk is all\n"
      "lower case, by \"MDI\" otherwise (song.rol gives song.mdi, SONG.ROL gives\n"
      "SONG.MDI, a.b.rol gives a.mdi), or \".MDI\" added when there is no \".\";\n"
      "with --gm, \"mid\" or \"MID\" in the same way.\n"
      "\n"
      "Options that begin with \"/\" take their value right after the letter (/bmine,\n"
      "/r12) and may be given in either case; they and the song names are\n"
      "upper-cased, then matched to files. Options that begin with \"-\" are read as\n"
      "typed and take their value after a blank, after \"=\" (--bank=mine) or attached\n"
      "(-bmine); short ones bundle (-vq), long ones may be shortened (--verb). A\n"
      "value is always its option's, even one that begins with \"/\" or \"-\". An\n"
      "argument that begins with \"/\" and holds another \"/\" is the song when it\n"
      "names one; otherwise it is an option, and a warning says how it was read.\n"
      "Write -- before any other path that begins with \"/\", and -- or ./ before a\n"
      "song whose name begins with \"-\". A later option replaces an earlier one of\n"
      "the same kind, in either form.\n"
      "Without --each, only the last song named is converted.\n"
      "\n"
      "Names are matched to files without regard to case. The output is written\n"
      "only when the whole song converted; a failed run leaves it untouched.\n"
      "The progress and the message of a failure go to standard output; the file\n"
      "and reason of a failure, and the warnings, go to standard error. With\n"
      "--output - or --json, standard output holds only the MIDI file or the JSON.\n"
      "\n"
      "Exit status: 0 converted (with --each, every song); 1 a file could not be\n"
      "opened, read or written (with --each, a song failed); 2 the command line\n"
      "named no song, held an unknown option, one without its value or a bend range\n"
      "out of 0 to 127, gave an output name for several songs, or --output - (or\n"
      "the song -) met a terminal.\n"
      "\n"
      "Examples:\n"
      "  tuneweld song /bmine /r2          song.rol with mine.bnk into song.mdi (or\n"
      "                                    SONG.ROL with MINE.BNK into SONG.MDI)\n"
      "  tuneweld --each *.rol             every song into its own MDI file\n"
      "  tuneweld song -o - | midicsv      the MIDI file into a pipe\n"
      "  tuneweld --info song              what the song holds\n"
      "  tuneweld song --gm                song.rol into song.mid, for any synthesizer\n");
}

}  // namespace tuneweld
