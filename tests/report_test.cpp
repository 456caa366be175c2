// The lines the program prints in its own name, from the report of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/gm_map.h"
#include "driver/report.h"
#include "driver/run.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"
#include "platform/console.h"

namespace {

using tuneweld::GmMapError;
using tuneweld::GmMapProblem;

// What the report prints on standard error for a map that stopped the run.
std::string map_message(const GmMapError& error) {
  std::string texts;
  std::string errors;
  platform::Console texts_console(&texts);
  platform::Console errors_console(&errors);
  tuneweld::Report(texts_console, errors_console).map_refused(error);
  EXPECT_EQ(texts, "");
  return errors;
}

TEST(Report, MapMessages) {
  const std::vector<std::pair<GmMapError, std::string>> cases = {
      {{GmMapProblem::BadProgram, "my.map", 3, 0}, "tuneweld: my.map: line 3: program must be a number from 1 to 128\n"},
      {{GmMapProblem::NoProgram, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: no program after the name\n"},
      {{GmMapProblem::ExtraWords, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: more than a name and a program\n"},
      {{GmMapProblem::NameTooLong, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: name longer than 9 characters\n"},
      {{GmMapProblem::StarInsideName, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: '*' may only end a name\n"},
      {{GmMapProblem::ZeroByte, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: holds a zero byte\n"},
      // The file's own problems name no line.
      {{GmMapProblem::CannotRead, "none.map", 0, ENOENT}, "tuneweld: none.map: No such file or directory\n"},
      {{GmMapProblem::TooLarge, "big.map", 0, 0}, "tuneweld: big.map: larger than 1 MiB, too large for a map\n"},
      {{GmMapProblem::NotPlainFile, "/dev/zero", 0, 0}, "tuneweld: /dev/zero: not a plain file\n"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(map_message(error), text);
}

// ---- Names from files and from the command line ----

// The printable form, spelled out here on its own: printable ASCII as it is,
// except the quote and the backslash, and every other byte by its code.
std::string printable(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      shown += std::string("\\") + c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      shown += code;
    }
  }
  return shown;
}

// The first byte of `text` that a terminal could take for a control, or for
// the start of a character other than printable ASCII; `allowed` lists the
// controls the text may hold. None: npos.
std::size_t first_unprintable(const std::string& text, std::string_view allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 || byte > 0x7E) && allowed.find(text[i]) == std::string_view::npos) return i;
  }
  return std::string::npos;
}

struct Printed {
  int status = 0;
  std::string output;
  std::string errors;
};

Printed run(std::vector<std::string> arguments) {
  Printed printed;
  platform::Console console(&printed.output);
  platform::Console errors(&printed.errors);
  printed.status = tuneweld::run_program(arguments, console, errors);
  console.flush();
  errors.flush();
  return printed;
}

// Every byte value 1 to 255 goes, in instrument names and in file names,
// through each kind of line that shows a name: the warnings of the MDI file
// and of the General MIDI rendition, the summary, the failures of the song,
// the bank, the output and the map, the songs of --each whose output is
// taken, and the command line's warnings and refusals. No byte of a name
// reaches the terminal as it is, unless it is printable ASCII.
TEST(Report, NamesReachTheTerminalOnlyInTheirPrintableForm) {
  std::vector<std::string> instrument_names;
  for (int first = 1; first <= 255; first += 9) {
    std::string name;
    for (int b = first; b < first + 9 && b <= 255; ++b) name += static_cast<char>(b);
    instrument_names.push_back(name);
  }
  // File names: every byte but the folder separator, in five names.
  std::vector<std::string> file_names(5);
  for (int b = 1, n = 0; b <= 255; ++b) {
    if (b == '/') continue;
    file_names[static_cast<std::size_t>(n++ % 5)] += static_cast<char>(b);
  }

  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  for (std::size_t i = 0; i < instrument_names.size(); ++i) {
    song.voice(0).instruments.push_back({static_cast<int16_t>(i), instrument_names[i]});
  }
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", fixture::Bank{}.bytes());
  std::vector<std::string> songs;
  for (const std::string& name : file_names) {
    // Each name also as the start of two songs whose output is the same.
    for (const std::string& file : {name + ".rol", name + ".a.rol", name + ".b.rol"}) {
      dir.write(file, song.bytes());
      songs.push_back(dir.at(file));
    }
  }
  const std::string cut_song = file_names[0] + ".cut.rol";
  dir.write(cut_song, fixture::cut(song.bytes(), 100));
  const std::string bank = "--bank=" + dir.path() + "/STANDARD.BNK";

  auto with_songs = [&](std::vector<std::string> arguments, const std::vector<std::string>& named) {
    arguments.push_back(bank);
    arguments.push_back("--");
    arguments.insert(arguments.end(), named.begin(), named.end());
    return arguments;
  };
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
  };
  std::vector<Case> cases = {
      {"MDI warnings, taken outputs, a song cut short", with_songs({"--each"}, songs)},
      {"General MIDI warnings", with_songs({"--each", "--gm"}, songs)},
      {"summaries", with_songs({"--each", "--info"}, songs)},
      {"a failure of --each", with_songs({"--each", "--quiet"}, {dir.at(cut_song), songs[0]})},
      {"one song cut short", with_songs({}, {dir.at(cut_song)})},
      {"songs not converted", with_songs({}, songs)},
  };
  for (const std::string& name : file_names) {
    cases.push_back({"a bank not found", {"--bank=" + dir.at(name), "--", songs[0]}});
    cases.push_back({"an output not created", {bank, "--output=" + dir.at(name) + "/x.mdi", "--", songs[0]}});
    cases.push_back({"a map not found", {"--gm-map=" + dir.at(name), "--", songs[0]}});
    cases.push_back({"a song not found", {bank, "--", dir.at(name)}});
    cases.push_back({"an unknown option", {"--" + name, songs[0]}});
    cases.push_back({"an option without its value", {songs[0], "--output"}});
    cases.push_back({"a DOS path", {"/x" + name + "/y", "--", songs[0]}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Printed printed = run(c.arguments);
    // Standard output holds the progress lines too.
    const std::size_t in_output = first_unprintable(printed.output, "\n\r");
    EXPECT_EQ(in_output, std::string::npos) << printed.output;
    const std::size_t in_errors = first_unprintable(printed.errors, "\n");
    EXPECT_EQ(in_errors, std::string::npos) << printed.errors;
    EXPECT_NE(printed.errors + printed.output, "");
  }

  // The names are told, each in its printable form.
  const Printed warned = run(cases[0].arguments);
  for (const std::string& name : instrument_names) {
    EXPECT_NE(warned.errors.find("the bank lacks the instrument \"" + printable(name) + "\":"), std::string::npos)
        << printable(name);
  }
  // The second name holds no ".": all three of its songs have its output.
  EXPECT_NE(warned.errors.find(printable(dir.at(file_names[1] + ".b.rol")) + ": not converted: its output " +
                               printable(dir.at(file_names[1] + ".mdi")) + " is that of " +
                               printable(dir.at(file_names[1] + ".rol"))),
            std::string::npos)
      << warned.errors;
  const Printed summaries = run(cases[2].arguments);
  for (const std::string& name : file_names) {
    EXPECT_NE(summaries.output.find(printable(dir.at(name + ".rol")) + "\n"), std::string::npos) << printable(name);
  }
  const Printed cut = run(cases[4].arguments);
  EXPECT_NE(cut.errors.find("tuneweld: " + printable(dir.at(cut_song)) + ": cut short at byte 100\n"),
            std::string::npos)
      << cut.errors;
}

// JSON may hold the C1 controls U+0080 to U+009F as they are; the summary
// escapes them, so that a terminal that shows the JSON obeys none of them.
// Bytes that are not UTF-8 are replaced.
TEST(Report, JsonEscapesTheC1Controls) {
  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).instruments = {{0, "\xC2\x80\xC2\x9F\xC2\xA0\x9B"}};
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", fixture::Bank{}.bytes());
  dir.write("SONG.ROL", song.bytes());
  const Printed printed = run({"--json", "--bank=" + dir.at("STANDARD.BNK"), "--", dir.at("SONG.ROL")});
  EXPECT_EQ(printed.status, 0) << printed.errors;
  EXPECT_NE(printed.output.find("\"name\": \"\\u0080\\u009f\xC2\xA0\xEF\xBF\xBD\""), std::string::npos)
      << printed.output;
  EXPECT_EQ(printed.output.find("\xC2\x80"), std::string::npos);
  EXPECT_EQ(printed.output.find("\xC2\x9F"), std::string::npos);
}

}  // namespace
