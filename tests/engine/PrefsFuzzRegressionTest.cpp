// Inputs of the kind the fuzzer throws at the preferences reader (scripts/fuzz). Each crash it
// ever finds is added here as a row; so far none has been found, and these rows hold the
// shapes it explores most: cut lines, huge counts, bad escapes, stray bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Preferences.h"

TEST(PrefsFuzzRegressionTest, OddInputsParseOrFailCleanly) {
  const std::string cases[] = {
      std::string(),
      "rotorstrike-prefs 1",
      "rotorstrike-prefs 1\n",
      "rotorstrike-prefs 1\ni\n",
      "rotorstrike-prefs 1\ni key\nend 1 00000000\n",
      "rotorstrike-prefs 1\ni key 99999999999999999999\nend 1 00000000\n",
      "rotorstrike-prefs 1\nf key zzzzzzzz 1\nend 1 00000000\n",
      "rotorstrike-prefs 1\ni %%%% 1\nend 1 00000000\n",
      "rotorstrike-prefs 1\ni %G1 1\nend 1 00000000\n",
      "rotorstrike-prefs 1\ni k 1\nend 18446744073709551615 ffffffff\n",
      "rotorstrike-prefs 1\nend -1 00000000\n",
      std::string("rotorstrike-prefs 1\ni k\0ey 1\nend 1 00000000\n", 44),
      "rotorstrike-prefs 1\r\ni k 1\r\nend 1 00000000\r\n",
      "rotorstrike-prefs 9\n",
      "rotorstrike-prefs 9\nend\nend 1 00000000\n",
      "rotorstrike-prefs 2147483647\n\n\nend 2 00000000\n",
      std::string(4096, '\n'),
      "rotorstrike-prefs 1\n" + std::string(10000, 'i') + "\n",
  };
  for (const std::string& text : cases) {
    eng::Preferences::Contents out;
    if (!eng::Preferences::Parse(text, out)) continue;
    // What is accepted must survive a write and a read.
    eng::Preferences::Contents again;
    ASSERT_TRUE(eng::Preferences::Parse(eng::Preferences::Serialize(out), again)) << text;
    EXPECT_EQ(again.version, out.version);
    EXPECT_EQ(again.entries.size(), out.entries.size());
    EXPECT_EQ(again.otherLines, out.otherLines);
  }
}
