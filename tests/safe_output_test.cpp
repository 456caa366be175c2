// What a run may write and read, and what it leaves when it is ended from
// outside: an output name followed through its links to the file it names,
// or refused; a song, a bank or a map that is not a plain file refused at
// once; and a run interrupted by a signal, or by its standard output going
// away, that leaves no temporary file and every old output as it was. Every
// run is the real program, in a private folder; no test names a real device
// or a system path as an output (a program that replaced a link there would
// replace it for the whole machine).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/failure.h"
#include "driver/run.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/midi_bytes.h"
#include "fixture/song_builder.h"
#include "output_calls_scope.h"
#include "platform/console.h"
#include "platform/interruptions.h"

namespace {

const std::vector<uint8_t> OLD_OUTPUT = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};

std::vector<uint8_t> song_bytes() { return fixture::Song{}.bytes(); }


std::vector<uint8_t> bank_bytes() { return fixture::piano_bank().bytes(); }

// What song_bytes() converts to.
std::vector<uint8_t> converted() {
  return fixture::midi_file(
      fixture::concat({fixture::mode_record(1), fixture::range_record(1), fixture::end_of_track()}));
}

void good_pair(const fixture::TempDir& dir) {
  dir.write("SONG.ROL", song_bytes());
  dir.write("STANDARD.BNK", bank_bytes());
}

// `name` -> `target`, where an "@" in the target stands for the folder.
void link(const fixture::TempDir& dir, const std::string& target, const std::string& name) {
  std::string points_at = target;
  if (const std::size_t at = points_at.find('@'); at != std::string::npos) points_at.replace(at, 1, dir.path());
  ASSERT_EQ(::symlink(points_at.c_str(), dir.at(name).c_str()), 0) << name;
}

// A chain of `count` links, chain0 -> chain1 -> ... -> the file `last`.
void chain(const fixture::TempDir& dir, int count, const std::string& last) {
  for (int i = 0; i < count; ++i) {
    link(dir, i + 1 == count ? last : "chain" + std::to_string(i + 1), "chain" + std::to_string(i));
  }
}

// A character device of the test's own when the test may make one (as
// root; a copy of the zero device), else a link to the zero device, which a
// process that may not make devices may not replace either. Not the null
// device, which an output may be.
void device(const fixture::TempDir& dir, const std::string& name) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(dir.at(name).c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0) << std::strerror(errno);
  } else {
    link(dir, "/dev/zero", name);
  }
}

void socket_at(const fixture::TempDir& dir, const std::string& name) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string path = dir.at(name);
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(s);
}

bool has_temporary_file(const fixture::TempDir& dir) {
  for (const std::string& name : dir.list()) {
    if (name.rfind(".tuneweld-", 0) == 0) return true;
  }
  return false;
}

// Whether a program running in the folder holds its output open, either
// unnamed in the folder or under a temporary name there: it is writing it.
bool writing_output(const fixture::TempDir& dir) {
  if (has_temporary_file(dir)) return true;
  char real[PATH_MAX];
  if (::realpath(dir.path().c_str(), real) == nullptr) return false;
  const std::string folder = real;
  const std::string unnamed = folder + "/#";
  const auto link_of = [](const std::string& path) {
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
    return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
  };
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (link_of(process.path().string() + "/cwd") != folder) continue;
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      const std::string points_at = link_of(fd.path().string());
      if (points_at.rfind(unnamed, 0) == 0 && points_at.size() > 10 &&
          points_at.compare(points_at.size() - 10, 10, " (deleted)") == 0) {
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Output names through links: the file at the end of the chain receives the
// conversion and every link stays as it was; or the run is refused and
// nothing changes.

struct LinkCase {
  const char* label;
  std::function<void(const fixture::TempDir&)> make_files;  // beside SONG.ROL and STANDARD.BNK
  std::vector<std::string> arguments;
  std::string receives;  // the file that receives the conversion; empty when refused
  std::string message = fixture::CREATE_MESSAGE;  // when refused
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.label; }

class OutputThroughLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputThroughLinks, ReachesTheFileTheLinksNameOrTouchesNothing) {
  const LinkCase& c = GetParam();
  fixture::TempDir dir;
  good_pair(dir);
  c.make_files(dir);
  fixture::Tree expected = fixture::tree(dir);
  if (!c.receives.empty()) expected[c.receives] = converted();

  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
  EXPECT_EQ(run.output, c.receives.empty() ? c.message : fixture::ONE_MEASURE_PROGRESS);
  EXPECT_EQ(run.status, c.receives.empty() ? 1 : 0);
  const fixture::Tree after = fixture::tree(dir);
  EXPECT_EQ(after, expected) << "expected: " << fixture::describe(expected)
                             << "\nafter:    " << fixture::describe(after);
}

void old_file(const fixture::TempDir& dir, const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) dir.make_folder(name.substr(0, slash));
  dir.write(name, OLD_OUTPUT);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputThroughLinks,
    ::testing::Values(
        LinkCase{"link_to_a_file",
                 [](const fixture::TempDir& dir) {
                   old_file(dir, "real.mid");
                   link(dir, "real.mid", "out.mid");
                 },
                 {"song", "/oout.mid"}, "real.mid"},
        LinkCase{"absolute_link_to_a_file",
                 [](const fixture::TempDir& dir) {
                   old_file(dir, "real.mid");
                   link(dir, "@/real.mid", "out.mid");
                 },
                 {"song", "/oout.mid"}, "real.mid"},
        LinkCase{"chain_of_links",
                 [](const fixture::TempDir& dir) {
                   old_file(dir, "real.mid");
                   chain(dir, 3, "real.mid");
                 },
                 {"song", "/ochain0"}, "real.mid"},
        LinkCase{"chain_of_forty_links",
                 [](const fixture::TempDir& dir) {
                   old_file(dir, "real.mid");
                   chain(dir, 40, "real.mid");
                 },
                 {"song", "/ochain0"}, "real.mid"},
        // Each relative link is read from its own folder, not from where the
        // program runs: links/out.mid -> ../music/hop.mid -> deep/real.mid.
        LinkCase{"relative_links_into_other_folders",
                 [](const fixture::TempDir& dir) {
                   dir.make_folder("links");
                   old_file(dir, "music/deep/real.mid");
                   link(dir, "../music/hop.mid", "links/out.mid");
                   link(dir, "deep/real.mid", "music/hop.mid");
                 },
                 {"song", "/olinks/out.mid"}, "music/deep/real.mid"},
        LinkCase{"derived_output_is_a_link",
                 [](const fixture::TempDir& dir) {
                   old_file(dir, "kept/song.mdi");
                   link(dir, "kept/song.mdi", "SONG.MDI");
                 },
                 {"song"}, "kept/song.mdi"},
        LinkCase{"dangling_link",
                 [](const fixture::TempDir& dir) { link(dir, "missing.mid", "out.mid"); },
                 {"song", "/oout.mid"}, ""},
        LinkCase{"link_to_itself", [](const fixture::TempDir& dir) { link(dir, "out.mid", "out.mid"); },
                 {"song", "/oout.mid"}, ""},
        LinkCase{"loop_of_links",
                 [](const fixture::TempDir& dir) {
                   link(dir, "b.mid", "a.mid");
                   link(dir, "a.mid", "b.mid");
                 },
                 {"song", "/oa.mid"}, ""},
        LinkCase{"chain_of_forty_one_links",
                 [](const fixture::TempDir& dir) {
                   old_file(dir, "real.mid");
                   chain(dir, 41, "real.mid");
                 },
                 {"song", "/ochain0"}, ""},
        LinkCase{"link_to_a_folder",
                 [](const fixture::TempDir& dir) {
                   dir.make_folder("folder");
                   link(dir, "folder", "out.mid");
                 },
                 {"song", "/oout.mid"}, ""},
        LinkCase{"link_to_a_pipe",
                 [](const fixture::TempDir& dir) {
                   ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0644), 0);
                   link(dir, "pipe", "out.mid");
                 },
                 {"song", "/oout.mid"}, ""},
        LinkCase{"link_to_a_socket",
                 [](const fixture::TempDir& dir) {
                   socket_at(dir, "socket");
                   link(dir, "socket", "out.mid");
                 },
                 {"song", "/oout.mid"}, ""},
        LinkCase{"socket", [](const fixture::TempDir& dir) { socket_at(dir, "out.mid"); }, {"song", "/oout.mid"},
                 ""},
        LinkCase{"link_to_a_device",
                 [](const fixture::TempDir& dir) {
                   device(dir, "device");
                   link(dir, "device", "out.mid");
                 },
                 {"song", "/oout.mid"}, ""},
        // Standard output is a file of the test's own here: what the link
        // names is a plain file, refused because of where the name lies.
        LinkCase{"link_to_the_descriptor_of_standard_output",
                 [](const fixture::TempDir& dir) { link(dir, "/proc/self/fd/1", "out.mid"); },
                 {"song", "/oout.mid"}, ""},
        LinkCase{"chain_through_the_descriptor_of_standard_output",
                 [](const fixture::TempDir& dir) { chain(dir, 2, "/proc/self/fd/1"); }, {"song", "/ochain0"}, ""},
        LinkCase{"descriptor_of_standard_output_as_the_output", [](const fixture::TempDir&) {},
                 {"song", "/o/proc/self/fd/1"}, ""},
        LinkCase{"chain_to_the_song_through_another_folder",
                 [](const fixture::TempDir& dir) {
                   dir.make_folder("out");
                   link(dir, "../hop", "out/x.mid");
                   link(dir, "SONG.ROL", "hop");
                 },
                 {"song", "/oout/x.mid"}, "", fixture::OVERWRITE_MESSAGE},
        LinkCase{"link_to_the_bank",
                 [](const fixture::TempDir& dir) { link(dir, "@/STANDARD.BNK", "SONG.MDI"); }, {"song"}, "",
                 fixture::OVERWRITE_MESSAGE}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// A song or a bank that is not a plain file: refused at once, without
// waiting for a writer and without reading a byte of it.

enum class Special { PipeWithoutWriter, PipeHoldingBytes, Device, Socket };

struct SpecialInput {
  const char* label;
  Special kind;
  const char* name;  // SONG.ROL or STANDARD.BNK; the other one is a good file
  std::string message;
};

void PrintTo(const SpecialInput& c, std::ostream* out) { *out << c.label; }

class InputThatIsNotAFile : public ::testing::TestWithParam<SpecialInput> {};

TEST_P(InputThatIsNotAFile, IsRefusedAtOnceAndNotRead) {
  const SpecialInput& c = GetParam();
  fixture::TempDir dir;
  good_pair(dir);
  ASSERT_EQ(::unlink(dir.at(c.name).c_str()), 0);
  const std::vector<uint8_t> held = std::string(c.name) == "SONG.ROL" ? song_bytes() : bank_bytes();
  int pipe_end = -1;
  switch (c.kind) {
    case Special::PipeWithoutWriter:
    case Special::PipeHoldingBytes:
      ASSERT_EQ(::mkfifo(dir.at(c.name).c_str(), 0644), 0);
      break;
    case Special::Device:
      device(dir, c.name);
      break;
    case Special::Socket:
      socket_at(dir, c.name);
      break;
  }
  if (c.kind == Special::PipeHoldingBytes) {
    // The test holds both ends, so the pipe has a writer and its bytes wait
    // in it for whoever reads them.
    pipe_end = ::open(dir.at(c.name).c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe_end, 0);
    ASSERT_EQ(::write(pipe_end, held.data(), held.size()), static_cast<ssize_t>(held.size()));
  }
  const fixture::Tree before = fixture::tree(dir);

  fixture::RunningProgram program(dir.path(), {TUNEWELD_BINARY, "song"});
  const fixture::ProgramRun run = program.finish(10);
  EXPECT_EQ(run.signal, 0) << "the program did not end by itself";
  EXPECT_EQ(run.output, c.message);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(fixture::tree(dir), before);
  if (pipe_end >= 0) {
    std::vector<uint8_t> left(held.size() + 1);
    EXPECT_EQ(::read(pipe_end, left.data(), left.size()), static_cast<ssize_t>(held.size()));
    ::close(pipe_end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputThatIsNotAFile,
    ::testing::Values(
        SpecialInput{"song_pipe_without_writer", Special::PipeWithoutWriter, "SONG.ROL", fixture::SONG_MESSAGE},
        SpecialInput{"song_pipe_holding_a_song", Special::PipeHoldingBytes, "SONG.ROL", fixture::SONG_MESSAGE},
        SpecialInput{"song_device", Special::Device, "SONG.ROL", fixture::SONG_MESSAGE},
        SpecialInput{"song_socket", Special::Socket, "SONG.ROL", fixture::SONG_MESSAGE},
        SpecialInput{"bank_pipe_without_writer", Special::PipeWithoutWriter, "STANDARD.BNK", fixture::BANK_MESSAGE},
        SpecialInput{"bank_pipe_holding_a_bank", Special::PipeHoldingBytes, "STANDARD.BNK", fixture::BANK_MESSAGE},
        SpecialInput{"bank_device", Special::Device, "STANDARD.BNK", fixture::BANK_MESSAGE}),
    [](const auto& info) { return std::string(info.param.label); });

// The map of --gm-map the same way: it is read before the bank and the
// song, and a name that is no plain file stops the run at once, nothing read
// from it and nothing opened after it. A link that leads nowhere is told as
// the system tells it, also at once.

enum class MapKind { PipeWithoutWriter, PipeHoldingAMap, LinkToAPipe, Folder, Device, Socket, DanglingLink, Named };

struct SpecialMap {
  const char* label;
  MapKind kind;
  std::string name;  // the map's name on the command line
  std::string errors;
};

void PrintTo(const SpecialMap& c, std::ostream* out) { *out << c.label; }

class MapThatIsNotAFile : public ::testing::TestWithParam<SpecialMap> {};

TEST_P(MapThatIsNotAFile, IsRefusedAtOnceAndNotRead) {
  const SpecialMap& c = GetParam();
  fixture::TempDir dir;
  good_pair(dir);
  const std::string held = "PIANO1 1\n";
  int pipe_end = -1;
  switch (c.kind) {
    case MapKind::PipeWithoutWriter:
    case MapKind::PipeHoldingAMap:
      ASSERT_EQ(::mkfifo(dir.at(c.name).c_str(), 0644), 0);
      break;
    case MapKind::LinkToAPipe:
      ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0644), 0);
      link(dir, "pipe", c.name);
      break;
    case MapKind::Folder:
      dir.make_folder(c.name);
      break;
    case MapKind::Device:
      device(dir, c.name);
      break;
    case MapKind::Socket:
      socket_at(dir, c.name);
      break;
    case MapKind::DanglingLink:
      link(dir, "none.map", c.name);
      break;
    case MapKind::Named:
      break;
  }
  if (c.kind == MapKind::PipeHoldingAMap) {
    pipe_end = ::open(dir.at(c.name).c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe_end, 0);
    ASSERT_EQ(::write(pipe_end, held.data(), held.size()), static_cast<ssize_t>(held.size()));
  }
  const fixture::Tree before = fixture::tree(dir);

  fixture::RunningProgram program(dir.path(), {TUNEWELD_BINARY, "song", "--gm-map", c.name});
  const fixture::ProgramRun run = program.finish(10);
  EXPECT_EQ(run.signal, 0) << "the program did not end by itself";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(fixture::tree(dir), before);
  if (pipe_end >= 0) {
    std::string left(held.size() + 1, '\0');
    EXPECT_EQ(::read(pipe_end, left.data(), left.size()), static_cast<ssize_t>(held.size()));
    ::close(pipe_end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapThatIsNotAFile,
    ::testing::Values(
        SpecialMap{"pipe_without_writer", MapKind::PipeWithoutWriter, "my.map", "tuneweld: my.map: not a plain file\n"},
        SpecialMap{"pipe_holding_a_map", MapKind::PipeHoldingAMap, "my.map", "tuneweld: my.map: not a plain file\n"},
        SpecialMap{"link_to_a_pipe", MapKind::LinkToAPipe, "my.map", "tuneweld: my.map: not a plain file\n"},
        SpecialMap{"folder", MapKind::Folder, "maps", "tuneweld: maps: not a plain file\n"},
        SpecialMap{"device", MapKind::Device, "my.map", "tuneweld: my.map: not a plain file\n"},
        SpecialMap{"socket", MapKind::Socket, "my.map", "tuneweld: my.map: not a plain file\n"},
        // An endless device: refused, not read up to the size limit.
        SpecialMap{"endless_device", MapKind::Named, "/dev/zero", "tuneweld: /dev/zero: not a plain file\n"},
        SpecialMap{"dangling_link", MapKind::DanglingLink, "my.map",
                   "tuneweld: my.map: No such file or directory\n"},
        // The map's name is shown in its printable form.
        SpecialMap{"name_with_a_control", MapKind::Folder, "m\x1b.map", "tuneweld: m\\x1b.map: not a plain file\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// What each refusal carries to be told: its kind and the system's error
// number. The run is made in this process, with absolute paths ("@" stands
// for the TempDir's path).
TEST(Refusal, CarriesItsKindAndTheSystemsReason) {
  using tuneweld::FailureKind;
  struct Case {
    const char* label;
    std::function<void(const fixture::TempDir&)> make_files;  // beside SONG.ROL and STANDARD.BNK
    std::vector<std::string> options;
    FailureKind kind;
    int error;
  };
  const auto replace = [](const fixture::TempDir& dir, const char* name) {
    ASSERT_EQ(::unlink(dir.at(name).c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.at(name).c_str(), 0644), 0);
  };
  const std::vector<Case> cases = {
      {"song_pipe", [&](const fixture::TempDir& dir) { replace(dir, "SONG.ROL"); }, {}, FailureKind::SongNotPlainFile,
       0},
      {"bank_pipe", [&](const fixture::TempDir& dir) { replace(dir, "STANDARD.BNK"); }, {},
       FailureKind::BankNotPlainFile, 0},
      {"dangling_link", [](const fixture::TempDir& dir) { link(dir, "none.mid", "out.mid"); }, {"/o@/out.mid"},
       FailureKind::OutputNotCreated, ENOENT},
      {"loop_of_links", [](const fixture::TempDir& dir) { link(dir, "out.mid", "out.mid"); }, {"/o@/out.mid"},
       FailureKind::OutputNotCreated, ELOOP},
      {"link_to_a_pipe",
       [](const fixture::TempDir& dir) {
         ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0644), 0);
         link(dir, "pipe", "out.mid");
       },
       {"/o@/out.mid"}, FailureKind::OutputNotPlainFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    good_pair(dir);
    c.make_files(dir);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"/b@/standard", "--", "@/song"});
    for (std::string& a : arguments) {
      for (std::size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, dir.path());
    }
    std::string printed;
    platform::Console console(&printed);
    const std::optional<tuneweld::Failure> failed =
        tuneweld::convert_files(tuneweld::read_command_line(arguments), console);
    ASSERT_TRUE(failed.has_value()) << printed;
    EXPECT_EQ(failed->kind, c.kind);
    EXPECT_EQ(failed->error, c.error);
  }
}

// ---------------------------------------------------------------------------
// Interrupted runs. The song is long: a measure per tick for 32000 ticks, so
// its progress alone is far more than a pipe holds, and a run whose output
// nobody reads yet waits in the middle of its conversion, its temporary
// file made. The test stops it there, acts, and lets it go on: no race.

fixture::Song long_song() {
  fixture::Song song;
  song.ticks_per_beat = 1;
  song.beats_per_measure = 1;
  for (int i = 0; i < 32000; ++i) song.voice(i % 11).notes.push_back({static_cast<int16_t>(40 + i % 40), 1});
  // Every voice has its volume from the start, so a run left to finish has
  // nothing to warn of.
  for (int v = 0; v < 11; ++v) song.voice(v).volumes = {{0, 1.0f}};
  return song;
}

struct Interruption {
  const char* label;
  std::vector<int> ignored_at_start;
  int signal;          // sent while stopped; 0: the reader of the output goes away instead
  int ends_by_signal;  // 0 when the run exits by itself
  int status;          // its exit status then
};

void PrintTo(const Interruption& c, std::ostream* out) { *out << c.label; }

class InterruptedRun : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedRun, LeavesNoTemporaryFileAndTheOldOutputAsItWas) {
  const Interruption& c = GetParam();
  fixture::TempDir dir;
  const fixture::Song song = long_song();
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", bank_bytes());
  dir.write("SONG.MDI", OLD_OUTPUT);
  const fixture::Tree before = fixture::tree(dir);

  fixture::RunningProgram program(dir.path(), {TUNEWELD_BINARY, "song"}, c.ignored_at_start);
  ASSERT_TRUE(program.wait_until([&] { return writing_output(dir); }, 30)) << "the output was never being written";
  program.stop();
  if (c.signal != 0) {
    program.send(c.signal);
  } else {
    program.close_output();
  }
  program.resume();
  const fixture::ProgramRun run = program.finish(60);

  EXPECT_EQ(run.signal, c.ends_by_signal) << strsignal(run.signal);
  if (c.ends_by_signal == 0) {
    EXPECT_EQ(run.status, c.status);
  }
  EXPECT_EQ(run.errors, "");
  const fixture::Tree after = fixture::tree(dir);
  if (c.ends_by_signal == 0 && c.status == 0) {
    // The signal was ignored: the run went on to the end, as one left alone.
    EXPECT_FALSE(has_temporary_file(dir));
    EXPECT_EQ(dir.read("SONG.MDI"), fixture::convert(song, fixture::piano_bank()).output);
  } else {
    EXPECT_EQ(after, before) << fixture::describe(after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedRun,
    ::testing::Values(Interruption{"sigint", {}, SIGINT, SIGINT, 0},
                      Interruption{"sigterm", {}, SIGTERM, SIGTERM, 0},
                      Interruption{"sighup", {}, SIGHUP, SIGHUP, 0},
                      Interruption{"reader_gone", {}, 0, SIGPIPE, 0},
                      Interruption{"reader_gone_with_sigpipe_ignored", {SIGPIPE}, 0, 0, 1},
                      Interruption{"sigint_ignored_at_start", {SIGINT}, SIGINT, 0, 0},
                      Interruption{"sigterm_ignored_at_start", {SIGTERM}, SIGTERM, 0, 0},
                      Interruption{"sighup_ignored_at_start", {SIGHUP}, SIGHUP, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Killed outright (SIGKILL, as the machine losing power ends it too): no
// handler runs, yet a run that dies before its output is linked into the
// folder leaves nothing there, since the file it writes has no name until
// then; one killed between that link and the rename leaves that one name.
// Mid-conversion is the real program held by its full pipe of progress; the
// other moments are the program's run in a child of the test, killed by the
// step it is about to take (made deterministic by watching the output's
// system calls).
enum class Moment { AtCreation, MidConversion, BeforeLink, BetweenLinkAndRename };

struct Kill {
  const char* label;
  Moment moment;
  bool old_output;        // SONG.MDI is there before the run
  bool leaves_temporary;  // a .tuneweld- name is left beside the old output
};

void PrintTo(const Kill& c, std::ostream* out) { *out << c.label; }

class KilledRun : public ::testing::TestWithParam<Kill> {};

// Runs the program's run of "song" in a child in `folder`, killing it with
// SIGKILL at the first step that begins with `step`; the wait status.
int killed_in_child(const std::string& folder, const std::string& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(90);
    const OutputCallsScope scope;
    scope.watch([&step](const std::string& taken) {
      if (taken.rfind(step, 0) == 0) ::raise(SIGKILL);
    });
    std::string printed;
    platform::Console console(&printed);
    platform::Console errors(&printed);
    const int status = tuneweld::run_program({"song"}, console, errors);
    ::_exit(status == 0 ? 91 : 92);  // not killed
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_P(KilledRun, LeavesNoFileOfOursAndTheOldOutputByteForByte) {
  const Kill& c = GetParam();
  fixture::TempDir dir;
  dir.write("SONG.ROL", long_song().bytes());
  dir.write("STANDARD.BNK", bank_bytes());
  if (c.old_output) dir.write("SONG.MDI", OLD_OUTPUT);
  const fixture::Tree before = fixture::tree(dir);

  if (c.moment == Moment::MidConversion) {
    fixture::RunningProgram program(dir.path(), {TUNEWELD_BINARY, "song"});
    ASSERT_TRUE(program.wait_until([&] { return writing_output(dir); }, 30)) << "the output was never being written";
    program.send(SIGKILL);
    EXPECT_EQ(program.finish(60).signal, SIGKILL);
  } else {
    const char* step = c.moment == Moment::AtCreation ? "made unnamed" : c.moment == Moment::BeforeLink ? "link" : "rename";
    const int status = killed_in_child(dir.path(), step);
    ASSERT_TRUE(WIFSIGNALED(status)) << "not killed; exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  }

  fixture::Tree after = fixture::tree(dir);
  if (c.leaves_temporary) {
    std::vector<std::string> left;
    for (const auto& [name, bytes] : after) {
      if (name.rfind(".tuneweld-", 0) == 0) left.push_back(name);
    }
    ASSERT_EQ(left.size(), 1u) << fixture::describe(after);
    EXPECT_EQ(after[left[0]], fixture::convert(long_song(), fixture::piano_bank()).output);  // the whole new output
    after.erase(left[0]);
  }
  EXPECT_EQ(after, before) << fixture::describe(after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledRun,
    ::testing::Values(Kill{"at_creation", Moment::AtCreation, true, false},
                      Kill{"mid_conversion", Moment::MidConversion, true, false},
                      Kill{"before_link", Moment::BeforeLink, true, false},
                      Kill{"between_link_and_rename", Moment::BetweenLinkAndRename, true, true},
                      Kill{"new_output_at_creation", Moment::AtCreation, false, false},
                      Kill{"new_output_mid_conversion", Moment::MidConversion, false, false},
                      Kill{"new_output_before_link", Moment::BeforeLink, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Where the file system makes no unnamed files (forced here), the output has
// a temporary name from the start and the guarantees of a named file hold:
// an interruption the moment the file exists removes it, and a run that
// fails keeps the old output.
TEST(NamedTemporaryFile, InterruptionRemovesItAndFailureKeepsTheOldOutput) {
  fixture::TempDir dir;
  good_pair(dir);
  dir.write("SONG.MDI", OLD_OUTPUT);
  const fixture::Tree before = fixture::tree(dir);

  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(90);
    platform::handle_interruptions(1);
    const OutputCallsScope scope(EOPNOTSUPP);
    // Raised while the handled signals are held, just after the file was made.
    scope.watch([](const std::string& step) {
      if (step == "made named") ::raise(SIGTERM);
    });
    std::string printed;
    platform::Console console(&printed);
    const int status = tuneweld::run_program({"song"}, console, console);
    ::_exit(status == 0 ? 91 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "not interrupted; exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(fixture::tree(dir), before) << fixture::describe(fixture::tree(dir));

  // A failed sync: the run fails before the rename.
  const OutputCallsScope scope(EOPNOTSUPP);
  scope.fail_syncs(EIO);
  std::vector<std::string> steps;
  scope.record(steps);
  std::string printed;
  platform::Console console(&printed);
  const std::string folder = dir.path();
  EXPECT_EQ(tuneweld::run_program({"--sync", "--output", folder + "/SONG.MDI", "/b" + folder + "/standard", "--",
                                   folder + "/song"},
                                  console, console),
            1);
  EXPECT_EQ(steps, (std::vector<std::string>{"made named", "sync file"}));
  EXPECT_EQ(fixture::tree(dir), before) << fixture::describe(fixture::tree(dir));
}

// The verbose trace of the long song piped into head: the run meets the
// closed pipe (a SIGPIPE, or with SIGPIPE ignored a failed write and exit
// status 1) and leaves nothing behind.
TEST(InterruptedRun, PipedIntoHeadEndsAtTheClosedPipe) {
  struct Case {
    const char* shell_prefix;
    const char* status;  // of tuneweld, as the shell reports it
  };
  for (const Case& c : {Case{"", "141"}, Case{"trap '' PIPE; ", "1"}}) {
    SCOPED_TRACE(c.shell_prefix);
    fixture::TempDir dir;
    dir.write("SONG.ROL", long_song().bytes());
    dir.write("STANDARD.BNK", bank_bytes());
    dir.write("SONG.MDI", OLD_OUTPUT);
    const fixture::Tree before = fixture::tree(dir);
    const fixture::ProgramRun run = fixture::run_program(
        dir.path(), {"/bin/bash", "-c", std::string(c.shell_prefix) + "\"$0\" song /p | head -3; echo \"${PIPESTATUS[0]}\" >&2",
                     TUNEWELD_BINARY});
    EXPECT_EQ(run.errors, std::string(c.status) + "\n");
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 3) << run.output;
    EXPECT_EQ(fixture::tree(dir), before);
  }
}

}  // namespace
