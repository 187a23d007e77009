// Saves an increasing counter as fast as it can and prints every value whose Save() returned
// true, so the kill test can check what a SIGKILL at a random moment leaves on disk.
//   prefs_kill_writer <folder> <filler key count>
// First line printed: "ready <value found at start>".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Preferences.h"

namespace {

constexpr int MAX_SAVES = 200000;  // stops by itself if nobody kills it

bool WriteLine(const std::string& line) {
  // One write() per line: a pipe write this small is atomic, so a kill never splits a line.
  std::string s = line + "\n";
  return ::write(STDOUT_FILENO, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <filler key count>\n", argv[0]);
    return 2;
  }
  eng::Preferences prefs(argv[1]);
  // Restoring an interrupted save is routine here; only a reported problem counts (below).
  prefs.SetLogger([](const std::string&) {});
  std::string message = prefs.Load();
  if (!message.empty()) {
    std::fprintf(stderr, "prefs_kill_writer: load reported: %s\n", message.c_str());
    return 3;
  }
  int filler = std::atoi(argv[2]);
  // Extra entries make the file span several pages, so a kill can land inside a long write.
  for (int i = 0; i < filler; ++i) {
    prefs.SetFloat("filler key number " + std::to_string(i) + " with some length to it", i * 0.25f);
  }
  int counter = prefs.GetInt("counter", 0);
  if (!WriteLine("ready " + std::to_string(counter))) return 4;
  for (int n = 0; n < MAX_SAVES; ++n) {
    ++counter;
    prefs.SetInt("counter", counter);
    // A second key written in the same save: both must always come back equal.
    prefs.SetInt("mirror", counter);
    if (!prefs.Save()) {
      std::fprintf(stderr, "prefs_kill_writer: save failed\n");
      return 5;
    }
    if (!WriteLine(std::to_string(counter))) return 4;
  }
  return 0;
}
