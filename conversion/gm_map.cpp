// The General MIDI map file: its parser, its error texts and its lookup.
#include "conversion/gm_map.h"

#include <utility>

#include "common/letter_case.h"
#include "common/records.h"
#include "platform/whole_file.h"

namespace tuneweld {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of `line` from `at`, moving `at` past it; empty at the end.
std::string_view next_word(std::string_view line, std::size_t& at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !is_blank(line[at])) ++at;
  return line.substr(start, at - start);
}

// 1 to 128 from decimal digits, or none.
std::optional<uint8_t> program_number(std::string_view word) {
  // Leading zeros are allowed; six digits at most, so the value cannot overflow.
  if (word.empty() || word.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 128) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// Reads one line into `map`; the problem when the line cannot be read.
std::optional<GmMapProblem> parse_line(std::string_view line, GmMap& map) {
  if (line.find('\0') != std::string_view::npos) return GmMapProblem::ZeroByte;
  std::size_t at = 0;
  std::string_view name = next_word(line, at);
  if (name.empty() || name.front() == '#') return std::nullopt;
  const bool prefix = name.back() == '*';
  if (prefix) name.remove_suffix(1);
  if (name.find('*') != std::string_view::npos) return GmMapProblem::StarInsideName;
  if (name.size() > NAME_FIELD_SIZE) return GmMapProblem::NameTooLong;
  const std::string_view program_word = next_word(line, at);
  if (program_word.empty() || program_word.front() == '#') return GmMapProblem::NoProgram;
  const std::optional<uint8_t> program = program_number(program_word);
  if (!program) return GmMapProblem::BadProgram;
  const std::string_view rest = next_word(line, at);
  if (!rest.empty() && rest.front() != '#') return GmMapProblem::ExtraWords;
  map.set(name, prefix, static_cast<uint8_t>(*program - 1));
  return std::nullopt;
}

}  // namespace

void GmMap::set(std::string_view name, bool prefix, uint8_t program) {
  (prefix ? prefixes_ : exact_)[to_upper(std::string(name))] = program;
}

std::optional<uint8_t> GmMap::program_of(std::string_view instrument_name) const {
  const std::string name = to_upper(std::string(instrument_name));
  if (const auto found = exact_.find(name); found != exact_.end()) return found->second;
  if (prefixes_.empty()) return std::nullopt;
  // Longest prefix first; an instrument name has at most 9 bytes, so this
  // is a handful of look-ups.
  for (std::size_t length = name.size() + 1; length-- > 0;) {
    const auto found = prefixes_.find(std::string_view(name).substr(0, length));
    if (found != prefixes_.end()) return found->second;
  }
  return std::nullopt;
}

std::optional<GmMapError> parse_gm_map(std::string_view text, std::string_view path, GmMap& map) {
  constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  GmMap read = map;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const auto problem = parse_line(line, read)) {
      return GmMapError{*problem, std::string(path), line_number, 0};
    }
  }
  map = std::move(read);
  return std::nullopt;
}

std::optional<GmMapError> read_gm_map(const std::string& path, GmMap& map) {
  const platform::WholeFile file = platform::read_whole_file(path, GM_MAP_SIZE_LIMIT);
  if (file.not_plain_file) return GmMapError{GmMapProblem::NotPlainFile, path, 0, 0};
  if (file.error != 0) return GmMapError{GmMapProblem::CannotRead, path, 0, file.error};
  if (file.too_large) return GmMapError{GmMapProblem::TooLarge, path, 0, 0};
  const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  return parse_gm_map(text, path, map);
}

}  // namespace tuneweld
