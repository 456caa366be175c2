// Letter case of names. The names in songs, banks and on the command line are
// DOS-era byte strings: only the ASCII letters have a case, and every other
// byte is compared as it is.
#pragma once

#include <string>
#include <string_view>

namespace tuneweld {

constexpr bool is_capital_letter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

constexpr bool is_small_letter(unsigned char c) { return c >= 'a' && c <= 'z'; }

constexpr unsigned char lower_letter(unsigned char c) {
  return is_capital_letter(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

constexpr unsigned char upper_letter(unsigned char c) {
  return is_small_letter(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline std::string to_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(upper_letter(static_cast<unsigned char>(c)));
  return text;
}

inline std::string to_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(lower_letter(static_cast<unsigned char>(c)));
  return text;
}

// True when `a` and `b` spell the same name, letters compared without regard
// to case.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_letter(static_cast<unsigned char>(a[i])) != lower_letter(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace tuneweld
