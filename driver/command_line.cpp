// Reading the command line into the run's settings, and the usage and help texts.
#include "driver/command_line.h"

#include "common/letter_case.h"

namespace tuneweld {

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
  if (negative) number = 0u - number;
  return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFFu));
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) {
    line.action = CommandLineAction::Usage;
    return line;
  }
  RunSettings& settings = line.settings;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& typed = arguments[index];
    if (!options_ended) {
      if (typed == "--help") {
        line.action = CommandLineAction::Help;
        return line;
      }
      if (typed == "--version") {
        line.action = CommandLineAction::Version;
        return line;
      }
      if (typed == "--") {
        options_ended = true;
        continue;
      }
      // The General MIDI rendition; the map's name is taken as typed, from
      // after "=" or from the next argument.
      if (typed == "--gm") {
        settings.gm = true;
        continue;
      }
      if (typed == "--gm-map" || typed.starts_with("--gm-map=")) {
        if (typed == "--gm-map") {
          if (index + 1 == arguments.size()) {
            line.action = CommandLineAction::MissingFileName;
            return line;
          }
          settings.gm_map_file = arguments[++index];
        } else {
          settings.gm_map_file = typed.substr(sizeof "--gm-map=" - 1);
        }
        settings.gm = true;
        continue;
      }
    }
    const std::string argument = to_upper(typed);
    if (options_ended || argument.empty() || argument[0] != '/') {
      settings.file_name = argument;
      continue;
    }
    if (argument.size() < 2) continue;  // a lone "/" is ignored
    const std::string value = argument.substr(2);
    switch (argument[1]) {
      case 'B':
        settings.bank_file_name = value;
        break;
      case 'O':
        settings.output_file_name = value;
        line.output_file_name_as_typed = typed.substr(2);
        break;
      case 'P':
        settings.verbose = true;
        break;
      case 'R':
        settings.pitch_bend_range = parse_pitch_bend_range(value);
        break;
      default:
        break;  // unknown options are ignored without a message
    }
  }
  line.action = settings.file_name ? CommandLineAction::Convert : CommandLineAction::MissingFileName;
  return line;
}

void print_usage(platform::Console& console) {
  console.print("Format: Tuneweld  <file_name> <options>\n");
  console.print("   <options>: /B bank_file_name\n");
  console.print("              /O output_file_name\n");
}

void print_help(platform::Console& console) {
  print_usage(console);
  console.print(
      "\n"
      "Converts a ROL song, with the instruments of a BNK bank, into a Standard\n"
      "MIDI File (format 0, one track).\n"
      "\n"
      "  <file_name>          the song; \".ROL\" is added when the name has no \".\"\n"
      "  /B bank_file_name    the instrument bank (default STANDARD.BNK; \".BNK\" is\n"
      "                       added when the name has no \".\")\n"
      "  /O output_file_name  the MIDI file to write (default: the song's name\n"
      "                       with the extension MDI, in the song's folder)\n"
      "  /P                   trace every event and every byte written\n"
      "  /R range             the pitch-bend range to record (default 1)\n"
      "  --gm                 write a General MIDI file (extension MID) that any\n"
      "                       synthesizer plays, instead of the MDI file\n"
      "  --gm-map FILE        General MIDI programs for instrument names, one\n"
      "                       \"NAME PROGRAM\" a line (implies --gm)\n"
      "  --                   every later argument is a file name (for paths\n"
      "                       that begin with \"/\")\n"
      "  --help, --version    this text; the version\n"
      "\n"
      "Names are matched to files without regard to case. The output is written\n"
      "only when the whole song converted; a failed run leaves it untouched.\n"
      "\n"
      "Exit status: 0 converted; 1 a file could not be opened, read or written;\n"
      "2 the command line named no song.\n"
      "\n"
      "Example: tuneweld song /bmine /r2   (SONG.ROL with MINE.BNK into SONG.MDI)\n");
}

}  // namespace tuneweld
