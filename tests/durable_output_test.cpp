// The output's way onto the disk: the system calls a run takes to make,
// sync and name its output, with --sync and without, watched through the
// replacing output's calls; and outputs in folders deeper than the longest
// path the system takes, or at a path just short of it, written like any
// other.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"
#include "output_calls_scope.h"
#include "platform/console.h"

namespace {

const std::vector<uint8_t> OLD_OUTPUT = {'o', 'l', 'd'};


fixture::Song song() {
  fixture::Song song;
  song.voice(0).notes = {{60, 4}, {62, 4}};
  return song;
}

// ---------------------------------------------------------------------------
// The steps of a run's output. Without --sync nothing is synced; with it the
// file's bytes are synced before the file is named, and the folder after.

struct StepsCase {
  const char* label;
  bool old_output;  // SONG.MDI is there before the run
  bool named;       // the file system makes no unnamed files (forced)
  bool sync;
  bool syncs_fail;  // with EIO
  std::vector<std::string> steps;
};

void PrintTo(const StepsCase& c, std::ostream* out) { *out << c.label; }

class OutputSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(OutputSteps, SyncOnlyWhenAskedAndNeverAfterTheName) {
  const StepsCase& c = GetParam();
  fixture::TempDir dir;
  dir.write("SONG.ROL", song().bytes());
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  if (c.old_output) dir.write("SONG.MDI", OLD_OUTPUT);

  const OutputCallsScope scope(c.named ? EOPNOTSUPP : 0);
  if (c.syncs_fail) scope.fail_syncs(EIO);
  std::vector<std::string> steps;
  scope.record(steps);
  std::vector<std::string> arguments = {"/b" + dir.path() + "/standard", "--", dir.path() + "/song"};
  if (c.sync) arguments.insert(arguments.begin(), "--sync");
  std::string printed;
  std::string errors;
  platform::Console console(&printed);
  platform::Console error_console(&errors);
  const int status = tuneweld::run_program(arguments, console, error_console);

  EXPECT_EQ(steps, c.steps);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SONG.MDI", "SONG.ROL", "STANDARD.BNK"}));
  if (c.syncs_fail) {
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find("Unable to write output file"), std::string::npos) << printed;
    EXPECT_EQ(dir.read("SONG.MDI"), OLD_OUTPUT);
  } else {
    EXPECT_EQ(status, 0) << printed << errors;
    EXPECT_EQ(dir.read("SONG.MDI"), fixture::convert(song(), fixture::piano_bank()).output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputSteps,
    ::testing::Values(
        StepsCase{"new", false, false, false, false, {"made unnamed", "link SONG.MDI"}},
        StepsCase{"new_synced", false, false, true, false, {"made unnamed", "sync file", "link SONG.MDI", "sync folder"}},
        StepsCase{"replacing", true, false, false, false, {"made unnamed", "link temporary", "rename"}},
        StepsCase{"replacing_synced",
                  true,
                  false,
                  true,
                  false,
                  {"made unnamed", "sync file", "link temporary", "rename", "sync folder"}},
        StepsCase{"named_new", false, true, false, false, {"made named", "rename"}},
        StepsCase{"named_replacing_synced", true, true, true, false, {"made named", "sync file", "rename", "sync folder"}},
        StepsCase{"sync_fails", true, false, true, true, {"made unnamed", "sync file"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Several songs: each output's bytes are on disk before it is named.
TEST(OutputSteps, EachOutputOfSeveralSongsIsSyncedBeforeItsName) {
  fixture::TempDir dir;
  dir.write("A.ROL", song().bytes());
  dir.write("B.ROL", song().bytes());
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  const OutputCallsScope scope;
  std::vector<std::string> steps;
  scope.record(steps);
  std::string printed;
  platform::Console console(&printed);
  EXPECT_EQ(tuneweld::run_program({"--each", "--sync", "/b" + dir.path() + "/standard", "--", dir.path() + "/a",
                                   dir.path() + "/b"},
                                  console, console),
            0)
      << printed;
  EXPECT_EQ(steps, (std::vector<std::string>{"made unnamed", "sync file", "link A.MDI", "sync folder",
                                             "made unnamed", "sync file", "link B.MDI", "sync folder"}));
  EXPECT_EQ(dir.read("A.MDI"), fixture::convert(song(), fixture::piano_bank()).output);
  EXPECT_EQ(dir.read("B.MDI"), fixture::convert(song(), fixture::piano_bank()).output);
}

// ---------------------------------------------------------------------------
// Deep folders, made and read one level at a time from descriptors: their
// paths are longer than any path the system takes.

// Removes everything below the folder open as `folder`, and closes it.
void remove_below(int folder) {
  DIR* listing = ::fdopendir(folder);
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat info {};
    ASSERT_EQ(::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0);
    if (S_ISDIR(info.st_mode)) {
      const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(below, 0);
      remove_below(below);
      EXPECT_EQ(::unlinkat(folder, name.c_str(), AT_REMOVEDIR), 0) << std::strerror(errno);
    } else {
      EXPECT_EQ(::unlinkat(folder, name.c_str(), 0), 0) << std::strerror(errno);
    }
  }
  ::closedir(listing);
}

// A chain of folders below a TempDir, each named by `names`, removed with
// all it holds when the object goes.
class DeepFolder {
 public:
  DeepFolder(const fixture::TempDir& dir, const std::vector<std::string>& names) : top_(dir.path()) {
    int folder = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names) {
      if (::mkdirat(folder, name.c_str(), 0755) != 0) throw std::runtime_error(std::strerror(errno));
      const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(folder);
      folder = below;
      path_ += "/" + name;
    }
    deepest_ = folder;
  }
  ~DeepFolder() {
    ::close(deepest_);
    remove_below(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  int descriptor() const { return deepest_; }
  // The path below the TempDir, from the "/" that follows it.
  const std::string& path() const { return path_; }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const int file = ::openat(deepest_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
  }
  std::vector<uint8_t> read(const std::string& name) const {
    std::vector<uint8_t> bytes;
    const int file = ::openat(deepest_, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return bytes;
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    ::close(file);
    return bytes;
  }
  std::vector<std::string> list() const {
    std::vector<std::string> names;
    DIR* listing = ::fdopendir(::openat(deepest_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string top_;
  std::string path_;
  int deepest_ = -1;
};

// The program run with `arguments` in the folder open as `folder`; its exit
// status (-1 when it did not exit by itself) and its standard output.
std::pair<int, std::string> run_in(int folder, const std::vector<std::string>& arguments) {
  fixture::TempDir capture;
  const std::string printed = capture.at("printed");
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::fchdir(folder) != 0) ::_exit(90);
    std::vector<char*> argv = {const_cast<char*>(TUNEWELD_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(91);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fixture::read_text(printed)};
}

TEST(DeepFolder, WorkingFolderLongerThanAnyPathConvertsAndReplaces) {
  fixture::TempDir dir;
  const DeepFolder deep(dir, std::vector<std::string>(21, std::string(199, 'd')));
  ASSERT_GT(dir.path().size() + deep.path().size(), 4200u);
  ASSERT_LT(dir.path().size() + deep.path().size(), 4300u);
  deep.write("SONG.ROL", song().bytes());
  deep.write("STANDARD.BNK", fixture::piano_bank().bytes());
  const std::vector<uint8_t> expected = fixture::convert(song(), fixture::piano_bank()).output;

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"song"}, std::vector<std::string>{"song", "--sync"}}) {
    SCOPED_TRACE(arguments.back());
    if (arguments.size() > 1) deep.write("SONG.MDI", OLD_OUTPUT);
    const auto [status, printed] = run_in(deep.descriptor(), arguments);
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(deep.read("SONG.MDI"), expected);
    EXPECT_EQ(deep.list(), (std::vector<std::string>{"SONG.MDI", "SONG.ROL", "STANDARD.BNK"}));
  }
}

TEST(DeepFolder, OutputPathJustShortOfTheLongestConverts) {
  fixture::TempDir dir;
  dir.write("SONG.ROL", song().bytes());
  dir.write("STANDARD.BNK", fixture::piano_bank().bytes());
  // Folders of 200 bytes and a last one that makes the output's path, with
  // its file name, 4 093 bytes long.
  const std::string file_name = "x.mdi";
  std::vector<std::string> names;
  std::size_t length = dir.path().size() + 1 + file_name.size();
  while (length + 201 < 4093 - 20) {
    names.push_back(std::string(200, 'o'));
    length += 201;
  }
  names.push_back(std::string(4093 - length - 1, 'p'));
  const DeepFolder deep(dir, names);
  const std::string output = dir.path() + deep.path() + "/" + file_name;
  ASSERT_EQ(output.size(), 4093u);
  const std::vector<uint8_t> expected = fixture::convert(song(), fixture::piano_bank()).output;

  const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const char* sync : {"", "--sync"}) {
    SCOPED_TRACE(sync);
    if (*sync != 0) deep.write(file_name, OLD_OUTPUT);
    std::vector<std::string> arguments = {"song", "--output", output};
    if (*sync != 0) arguments.push_back(sync);
    const auto [status, printed] = run_in(top, arguments);
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(deep.read(file_name), expected);
    EXPECT_EQ(deep.list(), std::vector<std::string>{file_name});
  }
  ::close(top);
}

}  // namespace
