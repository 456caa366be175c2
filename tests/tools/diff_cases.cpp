// Writes the cases of the differential harness (scripts/differential) as
// folders, each holding the files of one run and its arguments:
//
//   diff_cases broken <out>        one case per row of the broken-input table
//   diff_cases fuzz_convert <out>  one case per packed fuzz_convert input
//   diff_cases fuzz_bank_search <out>
//                                  one case per packed fuzz_bank_search input
//
// For the two fuzz kinds, standard input lists the inputs, one per line as
// "<case name><tab><input path>". Every case becomes <out>/<case name>/ with
// files/ (SONG.ROL and STANDARD.BNK, either of them possibly missing) and
// args (the program's arguments, one per line). Fuzz inputs are split by the
// fuzz targets' own functions, so the packed format has one definition.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "fixture/broken_inputs.h"
#include "fixture/song_builder.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "diff_cases: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool write_case(const fs::path& folder, const std::optional<std::vector<uint8_t>>& song,
                const std::optional<std::vector<uint8_t>>& bank, const std::vector<std::string>& arguments) {
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder / "files", error);
  if (error) {
    std::fprintf(stderr, "diff_cases: cannot make %s\n", folder.c_str());
    return false;
  }
  if (song && !write_bytes(folder / "files" / "SONG.ROL", *song)) return false;
  if (bank && !write_bytes(folder / "files" / "STANDARD.BNK", *bank)) return false;
  std::vector<uint8_t> lines;
  for (const std::string& argument : arguments) {
    lines.insert(lines.end(), argument.begin(), argument.end());
    lines.push_back('\n');
  }
  return write_bytes(folder / "args", lines);
}

std::optional<std::vector<uint8_t>> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The flag byte and the pitch-bend range of the input become /P and /R. The
// fuzz target gives a bank without its signature the signature, so that its
// mutations reach the search; the case does the same.
bool write_convert_case(const fs::path& folder, const std::vector<uint8_t>& packed) {
  fuzz_input::ConvertInput input = fuzz_input::split_convert(packed.data(), packed.size());
  if (input.bank.size() < 8) input.bank.resize(8, 0);
  for (std::size_t i = 0; i < 6; ++i) input.bank[2 + i] = static_cast<uint8_t>(tuneweld::BANK_SIGNATURE[i]);
  std::vector<std::string> arguments = {"song"};
  if ((input.flags & fuzz_input::FLAG_VERBOSE) != 0) arguments.push_back("/P");
  arguments.push_back("/R" + std::to_string(input.pitch_bend_range));
  return write_case(folder, input.song, input.bank, arguments);
}

// A song of one note whose voice changes to the sought name, and the bank.
bool write_bank_search_case(const fs::path& folder, const std::vector<uint8_t>& packed) {
  const fuzz_input::BankSearchInput input = fuzz_input::split_bank_search(packed.data(), packed.size());
  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).instruments = {{0, input.name}};
  return write_case(folder, song.bytes(), input.bank, {"song"});
}

// Reads "<name>\t<path>" lines from standard input and writes a case for each.
template <typename WriteCase>
int write_listed(const fs::path& out, WriteCase write) {
  std::string line;
  int written = 0;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) {
      std::fprintf(stderr, "diff_cases: expected <name><tab><path>, got \"%s\"\n", line.c_str());
      return 1;
    }
    const fs::path input = line.substr(tab + 1);
    const std::optional<std::vector<uint8_t>> bytes = read_bytes(input);
    if (!bytes) {
      std::fprintf(stderr, "diff_cases: cannot read %s\n", input.c_str());
      return 1;
    }
    if (!write(out / line.substr(0, tab), *bytes)) return 1;
    ++written;
  }
  std::printf("%d\n", written);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: diff_cases broken|fuzz_convert|fuzz_bank_search <out>\n");
    return 2;
  }
  const std::string kind = argv[1];
  const fs::path out = argv[2];
  if (kind == "broken") {
    const std::vector<fixture::BrokenInput> rows = fixture::broken_inputs();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "%02zu", i + 1);
      if (!write_case(out / name, rows[i].song, rows[i].bank, rows[i].arguments)) return 1;
      std::ofstream(out / name / "what") << rows[i].what << '\n';
    }
    std::printf("%zu\n", rows.size());
    return 0;
  }
  if (kind == "fuzz_convert") return write_listed(out, write_convert_case);
  if (kind == "fuzz_bank_search") return write_listed(out, write_bank_search_case);
  std::fprintf(stderr, "diff_cases: unknown kind %s\n", kind.c_str());
  return 2;
}
