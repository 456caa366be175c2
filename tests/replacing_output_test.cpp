// The replacing output on disk, in a private folder: what its name holds
// before and after the commit, the mode of what it writes, that no temporary
// file outlives it, and how each step fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture/files.h"
#include "output_calls_scope.h"
#include "platform/file_system.h"
#include "platform/interruptions.h"
#include "platform/replacing_output.h"

namespace {

using platform::ReplacingOutput;
using Status = ReplacingOutput::Result::Status;

const std::vector<uint8_t> OLD_BYTES = {'o', 'l', 'd'};
const std::vector<uint8_t> NEW_BYTES = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};

void write_all(ReplacingOutput& output, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(output.file().write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sets the process's file-creation mask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The two ways of making the output's file: unnamed until its commit, or
// under a temporary name from the start where the file system makes no
// unnamed files (forced here).
struct Making {
  const char* label;
  bool named;
  std::size_t names_before_commit;  // the output's own names in the folder while it is written
};
const Making MAKINGS[] = {{"unnamed", false, 0}, {"named", true, 1}};

TEST(ReplacingOutput, NameKeepsItsBytesUntilTheCommitAndThenHoldsTheNewOnes) {
  for (const Making& m : MAKINGS) {
    SCOPED_TRACE(m.label);
    const OutputCallsScope scope(m.named ? EOPNOTSUPP : 0);
    fixture::TempDir dir;
    dir.write("out.mid", OLD_BYTES);
    ReplacingOutput output;
    ASSERT_TRUE(output.create(dir.at("out.mid")).done());
    write_all(output, NEW_BYTES);
    ASSERT_TRUE(output.file().flush());
    // The bytes so far are in a file of their own, unnamed or beside the name.
    EXPECT_EQ(dir.read("out.mid"), OLD_BYTES);
    EXPECT_EQ(dir.list().size(), 1 + m.names_before_commit);

    ASSERT_TRUE(output.commit().done());
    EXPECT_FALSE(output.file().is_open());
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.mid"});
    EXPECT_EQ(dir.read("out.mid"), NEW_BYTES);
  }
}

TEST(ReplacingOutput, OutputNotCommittedTakesItsTemporaryFileWithIt) {
  for (const Making& m : MAKINGS) {
    SCOPED_TRACE(m.label);
    const OutputCallsScope scope(m.named ? EOPNOTSUPP : 0);
    fixture::TempDir dir;
    dir.write("out.mid", OLD_BYTES);
    dir.make_folder("sub");
    {
      ReplacingOutput output;
      ASSERT_TRUE(output.create(dir.at("out.mid")).done());
      write_all(output, NEW_BYTES);
    }
    {
      // A new name, in a folder below: nothing is created under it.
      ReplacingOutput output;
      ASSERT_TRUE(output.create(dir.at("sub/new.mid")).done());
      write_all(output, NEW_BYTES);
      EXPECT_EQ(dir.list("sub").size(), m.names_before_commit);
      output.discard();
      EXPECT_TRUE(dir.list("sub").empty());
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"out.mid", "sub"}));
    EXPECT_EQ(dir.read("out.mid"), OLD_BYTES);
  }
}

// Each answer by which a file system says it makes no unnamed files leads to
// the named temporary file; any other refusal is the create's error.
TEST(ReplacingOutput, FileSystemWithoutUnnamedFilesGetsANamedTemporaryFile) {
  for (const int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
    SCOPED_TRACE(error);
    const OutputCallsScope scope;
    scope.refuse_unnamed_files(error);
    fixture::TempDir dir;
    dir.write("out.mid", OLD_BYTES);
    ReplacingOutput output;
    ASSERT_TRUE(output.create(dir.at("out.mid")).done());
    const std::vector<std::string> names = dir.list();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".tuneweld-", 0), 0u) << names[0];
    write_all(output, NEW_BYTES);
    ASSERT_TRUE(output.commit().done());
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.mid"});
    EXPECT_EQ(dir.read("out.mid"), NEW_BYTES);
  }
  for (const int error : {EACCES, ENOSPC, EROFS}) {
    SCOPED_TRACE(error);
    const OutputCallsScope scope;
    scope.refuse_unnamed_files(error);
    fixture::TempDir dir;
    ReplacingOutput output;
    const ReplacingOutput::Result created = output.create(dir.at("out.mid"));
    EXPECT_EQ(created.status, Status::SystemError);
    EXPECT_EQ(created.error, error);
    EXPECT_TRUE(dir.list().empty());
  }
}

TEST(ReplacingOutput, NewFileGetsTheModeOfTheMaskAndAReplacedOneKeepsItsOwn) {
  fixture::TempDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    const Umask scope(mask);
    const std::string path = dir.at("new" + std::to_string(mask) + ".mid");
    ReplacingOutput output;
    ASSERT_TRUE(output.create(path).done());
    ASSERT_TRUE(output.commit().done());
    EXPECT_EQ(mode_of(path), 0666 & ~mask);
  }
  for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    const Umask scope(022);
    dir.write("old.mid", OLD_BYTES);
    ASSERT_EQ(::chmod(dir.at("old.mid").c_str(), mode), 0);
    ReplacingOutput output;
    ASSERT_TRUE(output.create(dir.at("old.mid")).done());
    write_all(output, NEW_BYTES);
    ASSERT_TRUE(output.commit().done());
    EXPECT_EQ(mode_of(dir.at("old.mid")), mode);
    EXPECT_EQ(dir.read("old.mid"), NEW_BYTES);
  }
}

TEST(ReplacingOutput, NameHeldByAnythingButAPlainFileIsNotReplaced) {
  fixture::TempDir dir;
  dir.make_folder("folder");
  ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0644), 0);
  for (const char* name : {"folder", "pipe"}) {
    SCOPED_TRACE(name);
    ReplacingOutput output;
    EXPECT_EQ(output.create(dir.at(name)).status, Status::NotPlainFile);
    EXPECT_FALSE(output.file().is_open());
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"folder", "pipe"}));
}

TEST(ReplacingOutput, FolderThatCannotTakeTheTemporaryFileGivesTheSystemsError) {
  fixture::TempDir dir;
  ReplacingOutput output;
  const ReplacingOutput::Result missing = output.create(dir.at("none/out.mid"));
  EXPECT_EQ(missing.status, Status::SystemError);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(output.file().is_open());

  dir.write("plain", OLD_BYTES);
  const ReplacingOutput::Result below_a_file = output.create(dir.at("plain/out.mid"));
  EXPECT_EQ(below_a_file.status, Status::SystemError);
  EXPECT_EQ(below_a_file.error, ENOTDIR);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"plain"});
}

// The name taken by a folder after the output was created: the rename fails,
// and the folder and the rest stay as they were.
TEST(ReplacingOutput, RenameThatFailsLeavesTheNameAsItWas) {
  for (const Making& m : MAKINGS) {
    SCOPED_TRACE(m.label);
    const OutputCallsScope scope(m.named ? EOPNOTSUPP : 0);
    fixture::TempDir dir;
    ReplacingOutput output;
    ASSERT_TRUE(output.create(dir.at("out.mid")).done());
    write_all(output, NEW_BYTES);
    dir.make_folder("out.mid/inside");
    const ReplacingOutput::Result committed = output.commit();
    EXPECT_EQ(committed.status, Status::SystemError);
    EXPECT_EQ(committed.error, EISDIR);
    output.discard();
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.mid"});
    EXPECT_EQ(dir.list("out.mid"), std::vector<std::string>{"inside"});
  }
}

// A full disk, as a limit on the size of the files this process may write
// (the signal such a write raises is ignored, so the write itself fails):
// the commit gives the error of the write, and the old bytes stay.
TEST(ReplacingOutput, WriteThatFailsIsTheCommitsErrorAndKeepsTheOldFile) {
  for (const Making& m : MAKINGS) {
    SCOPED_TRACE(m.label);
    const OutputCallsScope scope(m.named ? EOPNOTSUPP : 0);
    fixture::TempDir dir;
    dir.write("out.mid", OLD_BYTES);
    ReplacingOutput output;
    ASSERT_TRUE(output.create(dir.at("out.mid")).done());
    const std::vector<uint8_t> large(64 * 1024, 0x5A);

    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    output.file().write(large.data(), large.size());
    const bool flushed = output.file().flush();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(flushed);
    EXPECT_EQ(output.file().write_error(), EFBIG);
    const ReplacingOutput::Result committed = output.commit();
    EXPECT_EQ(committed.status, Status::SystemError);
    EXPECT_EQ(committed.error, EFBIG);
    output.discard();
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.mid"});
    EXPECT_EQ(dir.read("out.mid"), OLD_BYTES);
  }
}

// What the links lead to, and the errors of links that lead nowhere. Only
// resolved, never created: nothing is written.
TEST(ReplacingOutput, ResolvesTheNameLinkByLinkToTheFileItNames) {
  fixture::TempDir dir;
  dir.make_folder("music/deep");
  dir.make_folder("links");
  dir.write("music/deep/real.mid", OLD_BYTES);
  ASSERT_EQ(::symlink("../music/hop.mid", dir.at("links/out.mid").c_str()), 0);
  ASSERT_EQ(::symlink("deep/real.mid", dir.at("music/hop.mid").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.mid", dir.at("dangling.mid").c_str()), 0);
  ASSERT_EQ(::symlink("loop.mid", dir.at("loop.mid").c_str()), 0);
  // l0 -> l1 -> ... -> l40 -> the file.
  std::string next = "music/deep/real.mid";
  for (int i = platform::MAX_OUTPUT_LINKS; i >= 0; --i) {
    const std::string name = std::string("l").append(std::to_string(i));
    ASSERT_EQ(::symlink(next.c_str(), dir.at(name).c_str()), 0);
    next = name;
  }

  ReplacingOutput output;
  ASSERT_TRUE(output.resolve(dir.at("links/out.mid")).done());
  EXPECT_TRUE(platform::same_file(output.target(), dir.at("music/deep/real.mid"))) << output.target();
  EXPECT_EQ(platform::folder_of(output.target()), dir.at("links/../music/deep"));
  // The last MAX_OUTPUT_LINKS links of the chain are followed; one more is refused.
  ASSERT_TRUE(output.resolve(dir.at("l1")).done());
  EXPECT_EQ(output.target(), dir.at("music/deep/real.mid"));
  const struct {
    const char* name;
    int error;
  } refused[] = {{"l0", ELOOP}, {"loop.mid", ELOOP}, {"dangling.mid", ENOENT}, {"none/new.mid", ENOENT}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const ReplacingOutput::Result result = output.resolve(dir.at(c.name));
    EXPECT_EQ(result.status, Status::SystemError);
    EXPECT_EQ(result.error, c.error);
  }
  ASSERT_TRUE(output.resolve(dir.at("new.mid")).done());
  EXPECT_EQ(output.target(), dir.at("new.mid"));
  EXPECT_FALSE(dir.exists("new.mid"));
}

// The names of devices and of the descriptors of processes are refused
// whatever they point at, also through a link: the names are only
// resolved here, never created.
TEST(ReplacingOutput, NameAmongTheDevicesOrTheProcessesIsRefused) {
  fixture::TempDir dir;
  ASSERT_EQ(::symlink("/dev/null", dir.at("to_null").c_str()), 0);
  ASSERT_EQ(::symlink("/proc/self/fd/2", dir.at("to_errors").c_str()), 0);
  for (const std::string& name : {std::string("/dev/null"), std::string("/dev/stdout"), std::string("/dev/fd/1"),
                                  std::string("/proc/self/fd/1"), std::string("/proc/self/status"),
                                  std::string("/dev/tuneweld-no-such-name"), std::string("/dev"),
                                  dir.at("to_null"), dir.at("to_errors")}) {
    SCOPED_TRACE(name);
    ReplacingOutput output;
    EXPECT_EQ(output.resolve(name).status, Status::NotPlainFile);
  }
}

// As far as the process may set them: a process that may give files away
// gives the new file the owner and group of the one it replaces.
TEST(ReplacingOutput, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a process that may give files away can set another owner";
  for (const Making& m : MAKINGS) {
    SCOPED_TRACE(m.label);
    const OutputCallsScope scope(m.named ? EOPNOTSUPP : 0);
    fixture::TempDir dir;
    dir.write("old.mid", OLD_BYTES);
    ASSERT_EQ(::chown(dir.at("old.mid").c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(dir.at("old.mid").c_str(), 02640), 0);
    ReplacingOutput output;
    ASSERT_TRUE(output.create(dir.at("old.mid")).done());
    write_all(output, NEW_BYTES);
    ASSERT_TRUE(output.commit().done());
    struct stat info {};
    ASSERT_EQ(::stat(dir.at("old.mid").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_EQ(dir.read("old.mid"), NEW_BYTES);
  }
}

// What an interruption's handler removes where the outputs have names while
// they are written: the temporary file of every output made and not yet
// committed or discarded, however many there are (a run of several songs),
// and nothing else.
TEST(ReplacingOutput, InterruptionRemovesTheTemporaryFileOfEveryOutputBeingWritten) {
  const OutputCallsScope scope(EOPNOTSUPP);
  fixture::TempDir dir;
  dir.write("b.mid", OLD_BYTES);
  ReplacingOutput committed;
  ReplacingOutput discarded;
  ReplacingOutput pending_new;
  ReplacingOutput pending_old;
  ASSERT_TRUE(committed.create(dir.at("a.mid")).done());
  write_all(committed, NEW_BYTES);
  ASSERT_TRUE(pending_new.create(dir.at("c.mid")).done());
  ASSERT_TRUE(discarded.create(dir.at("d.mid")).done());
  ASSERT_TRUE(pending_old.create(dir.at("b.mid")).done());
  write_all(pending_old, NEW_BYTES);
  ASSERT_TRUE(pending_old.file().flush());
  ASSERT_TRUE(committed.commit().done());
  discarded.discard();
  EXPECT_EQ(dir.list().size(), 4u);  // a.mid, b.mid and two temporary files

  platform::remove_covered_files();
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.mid", "b.mid"}));
  EXPECT_EQ(dir.read("a.mid"), NEW_BYTES);
  EXPECT_EQ(dir.read("b.mid"), OLD_BYTES);
}

TEST(ReplacingOutput, FolderOfThePathTakesTheTemporaryFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"song.mdi", "."}, {"a/song.mdi", "a"}, {"/song.mdi", "/"}, {"/x/y/z", "/x/y"}, {"../t", ".."}};
  for (const auto& [path, folder] : cases) EXPECT_EQ(platform::folder_of(path), folder) << path;
}

}  // namespace
