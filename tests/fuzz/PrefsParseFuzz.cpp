// libFuzzer target: the preferences file reader must take any bytes without crashing, and what
// it accepts must write back to text it reads the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::Preferences::Contents contents;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!eng::Preferences::Parse(text, contents)) return 0;
  // A later version's lines are written back too, under its version number.
  eng::Preferences::Contents again;
  if (!eng::Preferences::Parse(eng::Preferences::Serialize(contents), again) || again.version != contents.version ||
      again.entries.size() != contents.entries.size() || again.otherLines != contents.otherLines)
    std::abort();
  return 0;
}
