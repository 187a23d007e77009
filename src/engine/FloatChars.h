#pragma once
// The shortest text that reads back as the same float, as std::to_chars writes it. The
// browser toolchain's C++ library has no floating-point to_chars; there the same promise is
// kept with printf: the fewest significant digits that read back to the same bits.
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace eng {

inline std::to_chars_result ShortestFloatChars(char* first, char* last, float value, bool fixed = false) {
#if defined(__cpp_lib_to_chars)
  return fixed ? std::to_chars(first, last, value, std::chars_format::fixed) : std::to_chars(first, last, value);
#else
  const int room = static_cast<int>(last - first);
  int n = -1;
  // Whole amounts as plain digits, as to_chars's shortest form gives them ("2500", not "2.5e+03").
  if (!fixed && value < 1e15f && value > -1e15f && value == static_cast<float>(static_cast<long long>(value)))
    fixed = true;
  if (fixed) {
    n = std::snprintf(first, static_cast<std::size_t>(room), "%.0f", static_cast<double>(value));
  } else {
    for (int digits = 1; digits <= 9; ++digits) {
      n = std::snprintf(first, static_cast<std::size_t>(room), "%.*g", digits, static_cast<double>(value));
      if (n < 0 || n >= room || std::strtof(first, nullptr) == value) break;
    }
  }
  if (n < 0 || n >= room) return {last, std::errc::value_too_large};
  return {first + n, std::errc()};
#endif
}

}  // namespace eng
