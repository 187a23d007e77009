// A writer process saves an increasing counter in a loop and prints each value once Save()
// returned true; it is SIGKILLed at a random moment, again and again. Every time, the next start
// must find the last acknowledged value or the one after it: never an empty, torn or unreadable
// file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Preferences.h"

extern char** environ;

#ifndef RS_PREFS_KILL_WRITER
#error "RS_PREFS_KILL_WRITER must name the writer program (see tests/engine/extra.cmake)"
#endif

namespace {

namespace stdfs = std::filesystem;

constexpr int MAX_KILL_DELAY_US = 3000;

struct KillCase {
  const char* name;
  int fillerKeys;  // makes the file bigger, so kills land inside long writes too
  int rounds;
};

void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.name;
}

// The writer, started with its stdout on a pipe.
class Writer {
 public:
  Writer(const std::string& folder, int fillerKeys) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = RS_PREFS_KILL_WRITER;
    std::string filler = std::to_string(fillerKeys);
    char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), filler.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }

  ~Writer() {
    if (pid_ > 0) Kill();
    if (out_ >= 0) ::close(out_);
  }

  bool Started() const { return pid_ > 0 && out_ >= 0; }

  // Reads the next whole line; false on end of output.
  bool ReadLine(std::string& line) {
    while (buffer_.find('\n') == std::string::npos) {
      if (!ReadSome()) return false;
    }
    std::size_t nl = buffer_.find('\n');
    line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return true;
  }

  // SIGKILL, reap; returns the wait status.
  int Kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  // Everything printed after the lines read so far, once the writer is gone.
  std::string Rest() {
    while (ReadSome()) {
    }
    return buffer_;
  }

 private:
  bool ReadSome() {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

class PrefsKillTest : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "rs-prefs-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ + "/data";
    checkFolder_ = root_ + "/check";
  }
  void TearDown() override {
    std::error_code ec;
    stdfs::remove_all(root_, ec);
  }

  // What a start would see, taken on a copy so the writer's own start still meets the leftovers.
  int CheckedValue(int lastAck, int round) {
    std::error_code ec;
    stdfs::remove_all(checkFolder_, ec);
    stdfs::create_directory(checkFolder_);
    if (stdfs::exists(folder_)) {
      for (const auto& e : stdfs::directory_iterator(folder_)) {
        stdfs::copy_file(e.path(), checkFolder_ + "/" + e.path().filename().string());
      }
    }
    eng::Preferences prefs(checkFolder_);
    std::vector<std::string> logs;
    prefs.SetLogger([&](const std::string& m) { logs.push_back(m); });
    std::string message = prefs.Load();
    EXPECT_EQ(message, "") << "round " << round;
    int value = prefs.GetInt("counter", 0);  // nothing saved yet counts as 0
    EXPECT_TRUE(value == lastAck || value == lastAck + 1)
        << "round " << round << ": found " << value << ", last acknowledged " << lastAck;
    EXPECT_EQ(prefs.GetInt("mirror", 0), value) << "round " << round << ": a save was mixed";
    if (value > 0) {
      EXPECT_EQ(prefs.Entries().size(), static_cast<std::size_t>(GetParam().fillerKeys) + 2) << "round " << round;
    }
    return value;
  }

  std::string root_;
  std::string folder_;
  std::string checkFolder_;
};

TEST_P(PrefsKillTest, KilledWriterLeavesLastAcknowledgedOrNext) {
  const KillCase kc = GetParam();
  std::mt19937 rng(1234 + kc.fillerKeys);
  std::uniform_int_distribution<int> delayUs(0, MAX_KILL_DELAY_US);
  int expected = 0;        // what the writer must find at its start
  int tempLeftBehind = 0;  // killed between creating the temp file and the rename
  int unacknowledgedFound = 0;
  for (int round = 0; round < kc.rounds && !HasFailure(); ++round) {
    Writer writer(folder_, kc.fillerKeys);
    ASSERT_TRUE(writer.Started());
    std::string line;
    ASSERT_TRUE(writer.ReadLine(line)) << "round " << round << ": writer died at start";
    ASSERT_EQ(line, "ready " + std::to_string(expected)) << "round " << round;
    // The clock starts at the first acknowledged save, so the kill lands somewhere in the
    // saving loop however slow a save is on this machine (sanitizers, a slow disk).
    ASSERT_TRUE(writer.ReadLine(line)) << "round " << round << ": writer died before saving";
    int lastAck = std::atoi(line.c_str());
    ASSERT_EQ(lastAck, expected + 1) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    int status = writer.Kill();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": writer ended by itself, status " << status;

    std::string rest = writer.Rest();
    ASSERT_TRUE(rest.empty() || rest.back() == '\n') << "a pipe write was split";
    std::size_t pos = 0;
    while (pos < rest.size()) {
      std::size_t nl = rest.find('\n', pos);
      int value = std::atoi(rest.substr(pos, nl - pos).c_str());
      ASSERT_EQ(value, lastAck + 1) << "round " << round << ": acknowledgements out of order";
      lastAck = value;
      pos = nl + 1;
    }
    if (stdfs::exists(folder_ + "/" + eng::Preferences::TEMP_NAME)) ++tempLeftBehind;
    expected = CheckedValue(lastAck, round);
    if (expected == lastAck + 1) ++unacknowledgedFound;
  }
  // How the kills landed, for whoever reads the test report.
  RecordProperty("tempLeftBehind", tempLeftBehind);
  RecordProperty("unacknowledgedFound", unacknowledgedFound);
}

INSTANTIATE_TEST_SUITE_P(PrefsKill, PrefsKillTest,
                         ::testing::Values(KillCase{"SmallFile", 0, 500}, KillCase{"FileOfManyPages", 400, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
