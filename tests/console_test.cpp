// The console's two ways of letting its text out: flush() writes everything
// at once, wherever the stream goes; show() does so on a terminal, and in a
// pipe or a file only once the last show() that wrote is old enough, so that
// a progress line per measure does not cost a write each. Streams here are
// made on a pipe and on a pseudo-terminal of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace {

constexpr long AN_HOUR_NS = 3'600'000'000'000;

// What can be read from `descriptor` without waiting (after up to
// `wait_ms` for the first byte).
std::string available(int descriptor, int wait_ms = 0) {
  std::string got;
  pollfd ready{descriptor, POLLIN, 0};
  if (::poll(&ready, 1, wait_ms) <= 0) return got;
  char bytes[256];
  for (;;) {
    const ssize_t n = ::read(descriptor, bytes, sizeof bytes);
    if (n <= 0) break;
    got.append(bytes, static_cast<std::size_t>(n));
    if (::poll(&ready, 1, 0) <= 0) break;
  }
  return got;
}

// A stdio stream writing into a pipe, and the pipe's end to read it from.
struct PipeStream {
  PipeStream() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    reader = ends[0];
    (void)::fcntl(reader, F_SETFL, O_NONBLOCK);
    stream = ::fdopen(ends[1], "w");
  }
  ~PipeStream() {
    if (stream != nullptr) std::fclose(stream);
    if (reader >= 0) ::close(reader);
  }
  int reader = -1;
  std::FILE* stream = nullptr;
};

TEST(Console, ShowInAPipeWritesAtMostOncePerInterval) {
  PipeStream pipe;
  ASSERT_NE(pipe.stream, nullptr);
  platform::Console console(pipe.stream, AN_HOUR_NS);
  console.print("\rMeasure %d   \r", 1);
  console.show();
  EXPECT_EQ(available(pipe.reader), "\rMeasure 1   \r") << "the first show() writes at once";
  console.print("\rMeasure %d   \r", 2);
  console.show();
  console.print("\rMeasure %d   \r", 3);
  console.show();
  EXPECT_EQ(available(pipe.reader), "") << "shows within the interval wait";
  console.print("\n");
  console.flush();
  EXPECT_EQ(available(pipe.reader), "\rMeasure 2   \r\rMeasure 3   \r\n") << "flush() writes what waited, in order";

  platform::Console eager(pipe.stream, 0);
  for (const char* text : {"a", "b"}) {
    eager.print("%s", text);
    eager.show();
    EXPECT_EQ(available(pipe.reader), text) << "an interval of 0 lets every show() write";
  }
}

TEST(Console, ShowOnATerminalWritesEveryTime) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "no pseudo-terminal to test with";
  }
  std::FILE* stream = std::fopen(::ptsname(master), "w");
  ASSERT_NE(stream, nullptr);
  {
    platform::Console console(stream, AN_HOUR_NS);
    for (int measure = 1; measure <= 3; ++measure) {
      console.print("Measure %d;", measure);
      console.show();
      EXPECT_EQ(available(master, 5000), "Measure " + std::to_string(measure) + ";");
    }
  }
  std::fclose(stream);
  ::close(master);
}

}  // namespace
