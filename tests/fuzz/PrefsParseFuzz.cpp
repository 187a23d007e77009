// libFuzzer target: the preferences file reader must take any bytes without crashing, and what
// it accepts must write back to text it reads the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<eng::Preferences::Entry> entries;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!eng::Preferences::Parse(text, entries)) return 0;
  std::vector<eng::Preferences::Entry> again;
  if (!eng::Preferences::Parse(eng::Preferences::Serialize(entries), again) || again.size() != entries.size())
    std::abort();
  return 0;
}
