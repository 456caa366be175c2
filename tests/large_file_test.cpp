// Songs and banks in sparse files of gigabytes, with tracks, name lists and
// records past 2^31 and 2^32. Only the bytes that are read are written, where
// they lie; the rest of each file is a hole, which takes no disk and reads as
// zeros, so these tests read a few kilobytes of each file.
//
// A song's tracks lie one after another and a note track has no count: its
// events get past 2^31 only after a walk through 2^31 bytes of notes. The
// tests that make the program walk that far (seconds each, a minute under the
// sanitizers) run when TUNEWELD_LONG_SONGS is set in the environment; the
// streams' own reads at such places are tested here always.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/song_builder.h"
#include "platform/file.h"
#include "song/streams.h"

namespace {

constexpr int64_t GIB = int64_t{1} << 30;
constexpr int64_t TWO_31 = int64_t{1} << 31;
constexpr int64_t TWO_32 = int64_t{1} << 32;

void put_le(std::vector<uint8_t>& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A file of `size` bytes, all a hole but for what is put into it.
class SparseFile {
 public:
  SparseFile(const fixture::TempDir& dir, const std::string& name, int64_t size) : path_(dir.at(name)) {
    descriptor_ = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(descriptor_, 0) << path_;
    EXPECT_EQ(::ftruncate(descriptor_, size), 0) << path_;
  }
  ~SparseFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  SparseFile(const SparseFile&) = delete;
  SparseFile& operator=(const SparseFile&) = delete;

  void put(int64_t at, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::pwrite(descriptor_, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size())) << at;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int descriptor_ = -1;
};

// --- Banks -----------------------------------------------------------------

struct FarBank {
  const char* what;
  int64_t size;
  uint32_t names_offset;
  uint32_t data_offset;
  uint16_t record_index;
  bool found;             // whether the file holds the name's entry
  bool record_held;       // whether it holds the record; its bytes read as 0 otherwise
};

// A bank of one entry, PIANO1, with parameters 101 to 128: its header at the
// start, its entry at names_offset (read on past 2^32 where it starts below),
// its record where data_offset + index × 30 lies, the sum kept to 32 bits.
std::vector<uint8_t> far_parameters() {
  std::vector<uint8_t> p;
  for (uint8_t i = 0; i < 28; ++i) p.push_back(static_cast<uint8_t>(101 + i));
  return p;
}

// A bank's header: its signature, one entry searched and the two offsets.
std::vector<uint8_t> bank_header(uint32_t names_offset, uint32_t data_offset) {
  std::vector<uint8_t> header(2, 0);
  for (char ch : std::string("KOVEX-")) header.push_back(static_cast<uint8_t>(ch));
  put_le(header, 1, 2);
  put_le(header, 1, 2);
  put_le(header, names_offset, 4);
  put_le(header, data_offset, 4);
  header.resize(28, 0);
  return header;
}

// A bank that holds no instrument.
std::vector<uint8_t> empty_bank() { return bank_header(28, 28); }

void write_far_bank(SparseFile& file, const FarBank& c) {
  file.put(0, bank_header(c.names_offset, c.data_offset));
  std::vector<uint8_t> entry;
  put_le(entry, c.record_index, 2);
  entry.push_back(1);
  for (char ch : std::string("PIANO1\0\0\0", 9)) entry.push_back(static_cast<uint8_t>(ch));
  if (c.found) file.put(c.names_offset, entry);
  std::vector<uint8_t> record = {0xEE, 0xEE};
  const std::vector<uint8_t> parameters = far_parameters();
  record.insert(record.end(), parameters.begin(), parameters.end());
  const uint64_t record_at = (uint64_t{c.data_offset} + ((c.record_index * 30u) & 0xFFFFu)) & 0xFFFFFFFFu;
  if (c.record_held) file.put(static_cast<int64_t>(record_at), record);
}

const FarBank FAR_BANKS[] = {
    {"entry and record past 2^31", 2 * GIB + 4096, 0x80000010, 0x80001000, 3, true, true},
    // The entry's last 4 bytes lie past 2^32; the record's place wraps past
    // 2^32 to byte 44 of the file.
    {"entry across 2^32, record wrapped to the start", 4 * GIB + 4096, 0xFFFFFFF8, 0xFFFFFF00, 10, true, true},
    {"entry at 3 GiB, record across 2^32", 5 * GIB, 0xC0000000, 0xFFFFFFF0, 0, true, true},
    {"record past the end of the file", 2 * GIB, 0x7FFFFF00, 0xF0000000, 7, true, false},
    {"name list past the end of the file", 2 * GIB, 0xFFFF0000, 0x80000000, 0, false, false},
};

TEST(LargeFileTest, BankOffsetsPastTwoAndFourGibibytesReachTheirBytes) {
  for (const FarBank& c : FAR_BANKS) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    SparseFile file(dir, "FAR.BNK", c.size);
    write_far_bank(file, c);

    tuneweld::BankHandle bank;
    ASSERT_EQ(tuneweld::open_bank(file.path(), 0, bank), tuneweld::BANK_OK);
    uint16_t record_index = 0xBEEF;
    EXPECT_EQ(tuneweld::find_instrument("piano1", bank, record_index), c.found ? 1 : 0);
    tuneweld::InstrumentRecord record;
    std::memset(record.bytes, 0x5A, sizeof record.bytes);
    ASSERT_EQ(tuneweld::read_instrument("PIANO1", record, bank),
              c.found ? tuneweld::BANK_OK : tuneweld::BANK_NOT_FOUND);
    if (c.found) {
      EXPECT_EQ(record_index, c.record_index);
      const std::vector<uint8_t> expected = c.record_held ? far_parameters() : std::vector<uint8_t>(28, 0);
      EXPECT_EQ(std::vector<uint8_t>(record.parameters(), record.parameters() + 28), expected);
    }
    EXPECT_EQ(tuneweld::close_bank(bank), 0);
  }
}

bool holds(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST(LargeFileTest, ProgramUsesAFarBankInEveryMode) {
  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(0).volumes = {{0, 1.0f}};
  const std::string lacks = "the bank lacks the instrument \"PIANO1\"";
  for (const FarBank& c : FAR_BANKS) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.write("SONG.ROL", song.bytes());
    SparseFile file(dir, "FAR.BNK", c.size);
    write_far_bank(file, c);

    const fixture::ProgramRun plain = fixture::run_tuneweld(dir.path(), {"song", "/bfar"});
    EXPECT_EQ(plain.status, 0) << plain.errors;
    EXPECT_EQ(plain.output, fixture::ONE_MEASURE_PROGRESS);
    EXPECT_EQ(plain.errors.find(lacks) == std::string::npos, c.found) << plain.errors;
    const std::vector<uint8_t> written = dir.read("SONG.MDI");
    EXPECT_EQ(holds(written, far_parameters()), c.record_held);

    for (const char* mode : {"--gm", "--info", "--json"}) {
      SCOPED_TRACE(mode);
      const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {mode, "--bank", "FAR.BNK", "song"});
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos);
      EXPECT_EQ(run.errors.find("runtime error"), std::string::npos);
    }
  }
}

// --- The song's streams ------------------------------------------------------

// Tracks whose chunks lie across 2^31 and 2^32, read by the streams through
// the file, and through windows of their own.
TEST(LargeFileTest, StreamsReadTheirChunksAcrossTwoAndFourGibibytes) {
  fixture::TempDir dir;
  SparseFile file(dir, "FAR.ROL", 5 * GIB + 4096);
  // 20 volume changes from 60 bytes below 2^32: the first chunk of 12 lies
  // across it. 100 notes from 128 bytes below 2^31: the first chunk of 64
  // lies across it, the second after it. And more of both past 2^31 and
  // past 4 GiB.
  const int64_t values_at[] = {TWO_32 - 60, TWO_31 + 4096, 4 * GIB + 1000};
  const int64_t notes_at[] = {TWO_31 - 128, TWO_32 + 4096 - 256, 5 * GIB - 1000};
  std::vector<uint8_t> values;
  for (int i = 0; i < 20; ++i) {
    put_le(values, static_cast<uint64_t>(3 * i), 2);
    float value = 0.05f * static_cast<float>(i);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put_le(values, bits, 4);
  }
  std::vector<uint8_t> notes;
  for (int i = 0; i < 100; ++i) {
    put_le(notes, static_cast<uint64_t>(30 + i), 2);
    put_le(notes, static_cast<uint64_t>(1 + i % 3), 2);
  }
  int16_t length = 0;
  for (int i = 0; i < 100; ++i) length = static_cast<int16_t>(length + 1 + i % 3);
  for (int64_t at : values_at) file.put(at, values);
  for (int64_t at : notes_at) file.put(at, notes);

  platform::File song = platform::File::open(file.path(), platform::File::Mode::ReadOnly);
  ASSERT_TRUE(song.is_open());
  for (const std::size_t window : {std::size_t{0}, std::size_t{512}}) {
    SCOPED_TRACE("window of " + std::to_string(window) + " bytes");
    for (const int64_t at : values_at) {
      SCOPED_TRACE("volume changes at byte " + std::to_string(at));
      tuneweld::CountedStream<tuneweld::ValueEvent> stream;
      ASSERT_EQ(stream.start(20, at, song), 1);
      EXPECT_EQ(stream.position(), at + 11 * 6);
      stream.window().set_capacity(window);
      bool failed = false;
      for (int i = 0; i < 20; ++i) {
        const tuneweld::ValueEvent* event = stream.take(song, failed);
        ASSERT_NE(event, nullptr) << i;
        EXPECT_EQ(event->time(), 3 * i);
        EXPECT_EQ(event->value(), 0.05f * static_cast<float>(i));
      }
      EXPECT_FALSE(failed);
      EXPECT_EQ(stream.pending(), nullptr);
    }
    for (const int64_t at : notes_at) {
      SCOPED_TRACE("notes at byte " + std::to_string(at));
      tuneweld::NoteStream stream;
      ASSERT_EQ(stream.start(length, at, song), 1);
      EXPECT_EQ(stream.position(), at + 256);
      stream.window().set_capacity(window);
      bool failed = false;
      tuneweld::NoteEvent taken{};
      for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(stream.take(song, taken, failed)) << i;
        EXPECT_EQ(taken.note(), 30 + i);
      }
      EXPECT_EQ(stream.position(), at + 512);
      EXPECT_FALSE(failed);
      EXPECT_EQ(stream.pending(), nullptr);
    }
  }
}

// --- Whole songs whose notes walk past 2^31 ------------------------------------

bool long_songs_asked() { return std::getenv("TUNEWELD_LONG_SONGS") != nullptr; }

// A song of a few voices, and the same song with `gap` bytes of zeros at the
// start of voice 0's notes: rests of no length, which are stepped over and
// change no event, so that both convert to the same bytes.
fixture::Song ordinary_song() {
  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(0).volumes = {{0, 1.0f}, {24, 0.5f}};
  song.voice(0).pitches = {{12, 1.0f}};
  song.voice(1).notes = {{0, 12}, {64, 36}};
  song.voice(1).volumes = {{0, 0.75f}};
  return song;
}

void write_long_song(SparseFile& file, const fixture::Song& song, int64_t gap) {
  const std::vector<uint8_t> bytes = song.bytes();
  const auto first_note = static_cast<std::ptrdiff_t>(song.layout().first_note(0));
  file.put(0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + first_note));
  file.put(first_note + gap, std::vector<uint8_t>(bytes.begin() + first_note, bytes.end()));
}

TEST(LargeFileTest, SongWhoseEventsLiePastTwoAndFourGibibytesIsReadWhole) {
  if (!long_songs_asked()) GTEST_SKIP() << "set TUNEWELD_LONG_SONGS to walk songs of gigabytes";
  const fixture::Song song = ordinary_song();
  const auto first_note = static_cast<int64_t>(song.layout().first_note(0));
  fixture::TempDir dir;
  dir.write("SONG.ROL", song.bytes());
  const std::vector<uint8_t> bank = empty_bank();
  dir.write("STANDARD.BNK", bank);
  const fixture::ProgramRun expected = fixture::run_tuneweld(dir.path(), {"song"});
  const std::vector<uint8_t> expected_mdi = dir.read("SONG.MDI");
  const fixture::ProgramRun expected_gm = fixture::run_tuneweld(dir.path(), {"--gm", "song"});
  const std::vector<uint8_t> expected_mid = dir.read("SONG.MID");
  ASSERT_EQ(expected.status, 0);
  ASSERT_EQ(expected_gm.status, 0);

  // Voice 0's note past 2^31, past 2^32 and past 5 GiB, its other tracks and
  // voice 1's after it.
  for (const int64_t note_at : {TWO_31 + 2, TWO_32 + 2, 5 * GIB + 2}) {
    SCOPED_TRACE("voice 0's note at byte " + std::to_string(note_at));
    const int64_t gap = note_at - first_note;
    ASSERT_EQ(gap % 4, 0);
    fixture::TempDir far;
    {
      SparseFile file(far, "SONG.ROL", 0);
      write_long_song(file, song, gap);
    }
    far.write("STANDARD.BNK", bank);
    const fixture::ProgramRun plain = fixture::run_tuneweld(far.path(), {"song"});
    EXPECT_EQ(plain.status, 0) << plain.errors;
    EXPECT_EQ(plain.output, expected.output);
    EXPECT_EQ(plain.errors, expected.errors);
    EXPECT_EQ(far.read("SONG.MDI"), expected_mdi);
    const fixture::ProgramRun gm = fixture::run_tuneweld(far.path(), {"--gm", "song"});
    EXPECT_EQ(gm.status, 0) << gm.errors;
    EXPECT_EQ(far.read("SONG.MID"), expected_mid);
    const fixture::ProgramRun info = fixture::run_tuneweld(far.path(), {"--info", "song"});
    EXPECT_EQ(info.status, 0) << info.errors;
    EXPECT_NE(info.output.find("voice 0: 1 note, " + std::to_string(gap / 4) + " rests"), std::string::npos)
        << info.output;
    const fixture::ProgramRun json = fixture::run_tuneweld(far.path(), {"--json", "song"});
    EXPECT_EQ(json.status, 0) << json.errors;
    EXPECT_NE(json.output.find("\"rests\": " + std::to_string(gap / 4)), std::string::npos) << json.output;
  }
}

TEST(LargeFileTest, SongCutShortPastTwoAndFourGibibytesIsRefusedWithItsSize) {
  if (!long_songs_asked()) GTEST_SKIP() << "set TUNEWELD_LONG_SONGS to walk songs of gigabytes";
  const fixture::Song song = ordinary_song();
  const auto first_note = static_cast<int64_t>(song.layout().first_note(0));
  // Voice 0's notes, all rests of no length, go on to the end of the file
  // without reaching the track's length.
  for (const int64_t size : {TWO_31, TWO_32 + 3, 5 * GIB}) {
    SCOPED_TRACE("a song of " + std::to_string(size) + " bytes");
    fixture::TempDir dir;
    {
      SparseFile file(dir, "SONG.ROL", size);
      const std::vector<uint8_t> bytes = song.bytes();
      file.put(0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + first_note));
    }
    dir.write("STANDARD.BNK", empty_bank());
    const std::vector<uint8_t> old_output = {'o', 'l', 'd'};
    dir.write("SONG.MDI", old_output);
    dir.write("SONG.MID", old_output);
    const std::string detail = "tuneweld: SONG.ROL: cut short at byte " + std::to_string(size) + "\n";
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"song"}, {"--gm", "song"}, {"--info", "song"}, {"--json", "song"}}) {
      SCOPED_TRACE(arguments.front());
      const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE((run.output + run.errors).find(fixture::READ_MESSAGE), std::string::npos) << run.output;
      EXPECT_NE(run.errors.find(detail), std::string::npos) << run.errors;
    }
    EXPECT_EQ(dir.read("SONG.MDI"), old_output);
    EXPECT_EQ(dir.read("SONG.MID"), old_output);
  }
}

}  // namespace
