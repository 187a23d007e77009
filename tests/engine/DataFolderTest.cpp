// Where saved progress lives when no --data-dir is given: the XDG rules, and never the folder
// the game happens to be started from.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/FileSystem.h"

namespace {

TEST(DataFolder, FollowsTheXdgRulesAndNeverTheCurrentFolder) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* userDbHome;
    const char* want;
  };
  const Case cases[] = {
      {"/x/data", "/home/a", "/home/db", "/x/data/rotorstrike"},
      {"/x/data/", "/home/a", "/home/db", "/x/data/rotorstrike"},
      {"/x", nullptr, nullptr, "/x/rotorstrike"},  // needs no home at all
      {nullptr, "/home/a", "/home/db", "/home/a/.local/share/rotorstrike"},
      {"", "/home/a", "/home/db", "/home/a/.local/share/rotorstrike"},
      {"data", "/home/a", "/home/db", "/home/a/.local/share/rotorstrike"},  // relative: ignored
      {"./data", "/home/a/", "/home/db", "/home/a/.local/share/rotorstrike"},
      {nullptr, nullptr, "/home/db", "/home/db/.local/share/rotorstrike"},  // no HOME: the user entry
      {nullptr, "", "/home/db", "/home/db/.local/share/rotorstrike"},
      {"data", "relative", "/home/db", "/home/db/.local/share/rotorstrike"},
      {nullptr, "/", "/home/db", "/.local/share/rotorstrike"},
      {nullptr, nullptr, nullptr, ""},  // nowhere to keep progress: say so, don't use "."
      {nullptr, nullptr, "", ""},
      {"data", "home", "db", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdgDataHome ? c.xdgDataHome : "(unset)") + " | " + (c.home ? c.home : "(unset)") +
                 " | " + (c.userDbHome ? c.userDbHome : "(none)"));
    EXPECT_EQ(eng::UserDataFolder("rotorstrike", c.xdgDataHome, c.home, c.userDbHome), c.want);
  }
}

// The same through this process's own environment: with HOME unset, the user entry decides.
TEST(DataFolder, WithoutHomeTheUserEntryIsUsed) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> home = saved("HOME"), xdg = saved("XDG_DATA_HOME");
  ::unsetenv("HOME");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  const passwd* pw = ::getpwuid(::getuid());
  const std::string entry = pw && pw->pw_dir ? pw->pw_dir : "";
  const std::string got = eng::UserDataFolder("rotorstrike");
  if (home) ::setenv("HOME", home->c_str(), 1);
  if (xdg)
    ::setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  if (entry.empty() || entry[0] != '/') {
    EXPECT_EQ(got, "");
  } else {
    EXPECT_EQ(got, eng::UserDataFolder("rotorstrike", nullptr, nullptr, entry.c_str()));
    EXPECT_EQ(got.rfind(entry, 0), 0u) << got;
  }
}

}  // namespace
