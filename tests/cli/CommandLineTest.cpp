// The game's command line through the real executable: every bad value is refused with a
// message and exit status 2 before anything runs, a recording is outside input, and an output
// that cannot be written makes the run fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts the game as a child process for each command line and judges it from outside, by exit
// status and what it wrote to standard error. RunGame does the launching and the waiting, and
// packs the outcome into an Exit. ExpectRefused feeds it a table of Cases that must all end with
// status 2, while the output test has a table of its own because its expected status varies. Each
// table entry runs in its own numbered folder from Work, so the captured files of one entry don't
// replace another's.
struct Exit {
  int status = -1;  // exit status; -1: killed or never ended
  bool hung = false;
  std::string err;
};

// Some broken inputs used to hang the game; a run still going after this is a failure.
constexpr auto DEADLINE = std::chrono::seconds(120);

// A file that cannot be opened reads as an empty string, so a missing standard error shows up as a
// failed message check.
std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the game in `dir` with `args`; its standard output goes to `out` (a file, or /dev/full).
Exit RunGame(const std::string& dir, const std::vector<std::string>& args, const std::string& out = "") {
  // The folder has to exist before the fork: the child opens its standard error there and then
  // makes it the working directory.
  fs::create_directories(dir);
  const std::string outPath = out.empty() ? dir + "/stdout" : out;
  const std::string errPath = dir + "/stderr";
  std::vector<std::string> all = {RS_GAME, "--data-dir", dir + "/data"};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers reach into the strings of `all`, so `all` must not change from here on. execv
  // finds the end of the list by the null pointer.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Both files are opened before chdir, so a relative path still means what it meant to the
    // caller. A failed setup ends in 127, a status no test here expects, so it cannot pass for a
    // refusal.
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(dir.c_str()) != 0 || o < 0 || e < 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    // execv comes back only when it fails. _exit then leaves without running the exit handlers or
    // flushing the stdio buffers copied from the test process. As chdir has already happened, a
    // relative RS_GAME would be looked up from `dir`.
    execv(argv[0], argv.data());
    _exit(127);
  }
  Exit x;
  const auto until = std::chrono::steady_clock::now() + DEADLINE;
  int ws = 0;
  for (;;) {
    // With WNOHANG the call returns 0 while the game is still running, which lets the loop watch
    // the clock; a blocking wait would hang along with the game.
    const pid_t r = waitpid(pid, &ws, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      // This wait may block, since SIGKILL cannot be ignored, and it reaps the child so that no
      // zombie is left.
      waitpid(pid, &ws, 0);
      x.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The exit code means something only after a normal exit. A game that crashed on a signal keeps
  // -1 and so fails any comparison with 0, 1 or 2.
  if (!x.hung && WIFEXITED(ws)) x.status = WEXITSTATUS(ws);
  x.err = Slurp(errPath);
  return x;
}

std::string Work(const std::string& name) {
  return std::string(RS_TEST_BIN_DIR) + "/cli/" + name;
}

struct Case {
  std::vector<std::string> args;
  std::string message;  // a part of what standard error must say
};

void ExpectRefused(const std::string& group, const std::vector<Case>& cases) {
  int n = 0;
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // The running number gives folders such as numbers-0 and numbers-1, where the stderr file of a
    // failed case can still be read afterwards.
    const Exit x = RunGame(Work(group + "-" + std::to_string(n++)), c.args);
    EXPECT_FALSE(x.hung) << shown << ": still running after the deadline";
    EXPECT_EQ(x.status, 2) << shown << "\n" << x.err;
    EXPECT_NE(x.err.find(c.message), std::string::npos) << shown << ": says\n" << x.err;
  }
}

}  // namespace

// Numbers are finite and sane, whole numbers are whole, and nothing is read past its end.
TEST(CommandLineTest, RefusesBadNumbers) {
  // The message looked for is the option's name, so the refusal has to say which argument was bad.
  // The seed 18446744073709551616 is 2^64, one more than 64 bits hold; the largest that fits,
  // ending in 615, is accepted below.
  ExpectRefused("numbers", {
                               {{"--headless", "--max-seconds", "nan"}, "--max-seconds"},
                               {{"--headless", "--max-seconds", "inf"}, "--max-seconds"},
                               {{"--headless", "--max-seconds", "1e12"}, "--max-seconds"},
                               {{"--headless", "--max-seconds", "0"}, "--max-seconds"},
                               {{"--headless", "--max-seconds", "-5"}, "--max-seconds"},
                               {{"--headless", "--max-seconds", "5s"}, "--max-seconds"},
                               {{"--headless", "--max-seconds", ""}, "--max-seconds"},
                               {{"--screenshot", "x.png", "--at", "nan"}, "--at"},
                               {{"--screenshot", "x.png", "--at", "1e12"}, "--at"},
                               {{"--screenshot", "x.png", "--at", "-1"}, "--at"},
                               {{"--screenshot", "x.png", "--at", "-inf"}, "--at"},
                               {{"--headless", "--seed", "-1"}, "--seed"},
                               {{"--headless", "--seed", "18446744073709551616"}, "--seed"},
                               {{"--headless", "--seed", "12abc"}, "--seed"},
                               {{"--headless", "--mission", "7"}, "--mission"},
                               {{"--headless", "--mission", "1.5"}, "--mission"},
                               {{"--headless", "--mission", "99999999999"}, "--mission"},
                               {{"--headless", "--size", "1280x720junk"}, "--size"},
                               {{"--headless", "--size", "99999999999x720"}, "--size"},
                               {{"--headless", "--size", "40000x720"}, "--size"},
                               {{"--headless", "--size", "10x10"}, "--size"},
                               {{"--headless", "--size", "-1280x720"}, "--size"},
                               {{"--headless", "--size", "x"}, "--size"},
                           });
  // Values at the edges still run.
  for (const std::vector<std::string>& ok :
       {std::vector<std::string>{"--headless", "--max-seconds", "0.5", "--seed", "18446744073709551615"},
        std::vector<std::string>{"--headless", "--max-seconds", "1e-3", "--seed", "0"}}) {
    const Exit x = RunGame(Work("numbers-ok"), ok);
    EXPECT_EQ(x.status, 0) << x.err;
  }
}

// The measuring pilots, presets and the campaign are refused unless named whole and in range.
TEST(CommandLineTest, RefusesBadPilotsPresetsAndCampaigns) {
  // Some of these are well formed but in the wrong company: `--upgrades max` is accepted below
  // together with --headless and refused here without it.
  ExpectRefused("measuring", {
                                 {{"--headless", "--pilot", "rhythm:1:2"}, "--pilot"},
                                 {{"--headless", "--pilot", "height:nan"}, "--pilot"},
                                 {{"--headless", "--pilot", "random:x"}, "--pilot"},
                                 {{"--headless", "--upgrades", "huge"}, "--upgrades"},
                                 {{"--upgrades", "max"}, "--upgrades"},
                                 {{"--campaign"}, "--campaign"},
                                 {{"--headless", "--campaign", "--mission", "1"}, "--campaign"},
                                 {{"--headless", "--campaign", "--pilot", "hold"}, "--campaign"},
                             });
  const Exit x = RunGame(Work("measuring-ok"), {"--headless", "--pilot", "rhythm:0.5:0.2", "--upgrades", "max",
                                                "--mission", "1", "--max-seconds", "2"});
  EXPECT_EQ(x.status, 0) << x.err;
}

// A recording is outside input: malformed numbers, endless tick counts, devices and pipes are
// refused with a message, never a crash or a hang.
TEST(CommandLineTest, RefusesBadRecordings) {
  const std::string dir = Work("recordings");
  // A fifo left by an earlier run would make mkfifo fail, so the folder starts empty.
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto file = [&](const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "rotorstrike-recording 1\nseed 1\nmission 1\nscreen 1920 1080\n" << body;
    return path;
  };
  // Nobody ever writes to this pipe, so a plain blocking open for reading would wait forever and
  // run into the deadline.
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string big = file("big", "ticks 60\nend\n");
  // One byte over 128 MiB. The file still begins with a complete recording, so its size is what
  // the message must complain about.
  fs::resize_file(big, (size_t{128} << 20) + 1);  // sparse
  ExpectRefused(
      "recordings",
      {
          {{"--headless", "--replay", file("int", "ticks 60\npref i zz coin\nend\n")}, "line 6: bad pref"},
          {{"--headless", "--replay", file("float", "ticks 60\npref f zz coin\nend\n")}, "line 6: bad pref"},
          {{"--headless", "--replay", file("xy", "ticks 60\n5 pointer 0 0 zz 00\nend\n")}, "line 6: bad pointer"},
          {{"--headless", "--replay", file("ticks", "ticks 18446744073709551615\nend\n")}, "line 5: bad tick count"},
          {{"--headless", "--replay", file("cut", "ticks 60\n")}, "cut short"},
          {{"--headless", "--replay", "/dev/zero"}, "not a regular file"},
          {{"--headless", "--replay", fifo}, "not a regular file"},
          {{"--headless", "--replay", big}, "too large"},
          {{"--screenshot", "x.png", "--replay", fifo}, "not a regular file"},
      });
}

// An output that cannot be written fails the run, saying what failed; nothing is reported as
// done that wasn't.
TEST(CommandLineTest, OutputFailuresAreFailures) {
  const std::string dir = Work("outputs");
  // Clearing the folder guarantees that no/such/folder is missing and that the files checked at
  // the end come from this run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Out {
    std::vector<std::string> args;
    std::string stdoutTo;
    int status;
    std::string message;
  };
  const std::vector<std::string> flight = {"--headless", "--autoplay", "--mission", "1", "--max-seconds", "3"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = flight;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // /dev/full opens normally and fails on writing, so those cases reach the write itself and
  // expect 1. A report or recording in a missing folder expects 2, but a screenshot there expects
  // 1.
  const std::vector<Out> cases = {
      {with({"--report", "/dev/full"}), "", 1, "cannot write the report to /dev/full"},
      {with({"--report", "-"}), "/dev/full", 1, "standard output"},
      {with({"--report", dir + "/no/such/folder/r.jsonl"}), "", 2, "cannot write the report"},
      {with({"--record", "/dev/full"}), "", 1, "cannot write /dev/full"},
      {with({"--record", dir + "/no/such/folder/r.rec"}), "", 2, "cannot write"},
      {{"--screenshot", "/dev/full", "--at", "0.1", "--size", "320x180"}, "", 1, "cannot write /dev/full"},
      {{"--screenshot", dir + "/no/such/folder/s.png", "--at", "0", "--size", "320x180"}, "", 1, "cannot write"},
      {{"--dump-sounds", "/dev/full"}, "", 1, "/dev/full"},
      {{"--dump-sounds", dir}, "/dev/full", 1, "standard output"},
  };
  int n = 0;
  for (const Out& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const Exit x = RunGame(Work("outputs-" + std::to_string(n++)), c.args, c.stdoutTo);
    EXPECT_EQ(x.status, c.status) << shown << "> " << c.stdoutTo << "\n" << x.err;
    EXPECT_NE(x.err.find(c.message), std::string::npos) << shown << ": says\n" << x.err;
  }
  // The same outputs, writable, are written and the run succeeds.
  const Exit x = RunGame(Work("outputs-ok"), with({"--report", dir + "/r.jsonl", "--record", dir + "/r.rec"}));
  EXPECT_EQ(x.status, 0) << x.err;
  // The flight is limited to 3 seconds, so the mission is reported as a timeout, which still
  // counts as a successful run.
  EXPECT_NE(Slurp(dir + "/r.jsonl").find("\"result\":\"timeout\""), std::string::npos);
  // The last "end" line must close the file: in 100 bytes it has to start at 96. An empty file
  // fails too, because npos is not 0 - 4.
  EXPECT_EQ(Slurp(dir + "/r.rec").rfind("end\n"), Slurp(dir + "/r.rec").size() - 4);
}
