#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PilotFixture.h"
#include "content/Replay.h"
#include "engine/UI.h"
#include "ui/UIManager.h"

// A recorded autopilot mission played back gives the same report, prefs and all.
TEST(ReplayTest, RecordedMissionReplaysIdentically) {
  Recording rec;
  std::vector<nlohmann::json> recorded;
  {
    HeadlessGame h(21);
    h.game->prefs.SetInt("armorLvl", 2);  // saved progress to start from, carried by the recording
    RunOptions o;
    o.mission = 2;
    o.autoplay = true;
    o.stopAfterMission = true;
    o.record = &rec;
    recorded = Fly(h, o);
  }
  ASSERT_EQ(recorded.size(), 1u);
  ASSERT_GT(rec.events.size(), 10u);
  EXPECT_EQ(recorded[0]["hpMax"], 80);

  Recording back;
  std::string error;
  ASSERT_TRUE(Recording::Parse(rec.Serialize(), back, error)) << error;
  HeadlessGame h(back.seed);
  RunOptions o;
  o.replay = &back;
  RunResult r;
  const auto replayed = Fly(h, o, &r);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(replayed.size(), 1u);
  EXPECT_EQ(Simulated(replayed[0]), Simulated(recorded[0]));
}

// Every kind of input and every kind of saved value survives the file exactly.
TEST(ReplayTest, FileKeepsEveryInputExactly) {
  Recording r;
  r.seed = 0xfeedfacecafebeefull;
  r.mission = -1;
  r.screenWidth = 2400;
  r.screenHeight = 1080;
  r.ticks = 12345;
  r.prefs = {{"coin", true, 0, 0.1f}, {"unlockedLvl3", false, -7, 0}, {"odd key", false, 1, 0}};
  auto ev = [](uint64_t t, InputEvent::Kind k) {
    InputEvent e;
    e.tick = t;
    e.kind = k;
    return e;
  };
  r.events.push_back(ev(1, InputEvent::Kind::TouchDown));
  r.events.push_back(ev(2, InputEvent::Kind::TouchUp));
  InputEvent c = ev(3, InputEvent::Kind::Click);
  c.path = "Map/Chart/Marker3";
  r.events.push_back(c);
  InputEvent k = ev(3, InputEvent::Kind::Key);
  k.key = static_cast<int>(eng::Key::Escape);
  k.down = true;
  r.events.push_back(k);
  InputEvent p = ev(9, InputEvent::Kind::Pointer);
  p.key = static_cast<int>(eng::PointerPhase::Move);
  p.pointerId = 2;
  p.x = 1.0f / 3.0f;
  p.y = 1079.999f;
  r.events.push_back(p);

  Recording back;
  std::string error;
  ASSERT_TRUE(Recording::Parse(r.Serialize(), back, error)) << error;
  EXPECT_EQ(back.seed, r.seed);
  EXPECT_EQ(back.mission, r.mission);
  EXPECT_EQ(back.screenWidth, 2400);
  EXPECT_EQ(back.ticks, r.ticks);
  ASSERT_EQ(back.prefs.size(), r.prefs.size());
  for (size_t i = 0; i < r.prefs.size(); ++i) {
    EXPECT_EQ(back.prefs[i].key, r.prefs[i].key);
    EXPECT_EQ(back.prefs[i].isFloat, r.prefs[i].isFloat);
    EXPECT_EQ(back.prefs[i].intValue, r.prefs[i].intValue);
    EXPECT_EQ(back.prefs[i].floatValue, r.prefs[i].floatValue);
  }
  EXPECT_EQ(back.events, r.events);

  const std::string text = r.Serialize();
  for (const std::string& broken : {std::string("hello\n"), text.substr(0, text.size() - 4),
                                    text.substr(0, text.find("9 pointer")) + "9 wobble\nend\n"})
    EXPECT_FALSE(Recording::Parse(broken, back, error)) << broken;
}

// Every button of every screen has a path that leads back to it.
TEST(ReplayTest, EveryButtonHasAPathBackToIt) {
  HeadlessGame h(1);
  h.game->Start();
  std::vector<eng::GameObject*> all;
  h.game->ui->gameObject->GetDescendants(all);
  int buttons = 0;
  for (eng::GameObject* o : all) {
    if (!o->GetComponent<eng::Button>()) continue;
    ++buttons;
    EXPECT_EQ(h.game->FindUI(h.game->PathOf(o)), o) << h.game->PathOf(o);
  }
  EXPECT_GT(buttons, 30);
  EXPECT_EQ(h.game->FindUI("Map/NoSuchButton"), nullptr);
}

namespace {

// A small sound recording; `extra` lines go just before its end.
std::string RecordingText(const std::string& extra = "") {
  return "rotorstrike-recording 1\nseed 7\nmission 1\nscreen 1920 1080\nticks 600\npref i 5 coin\n"
         "pref f 3f800000 music\n10 touch 1\n20 pointer 0 1 3f800000 40000000\n30 key 3 1\n40 click Map/Play\n" +
         extra + "end\n";
}

}  // namespace

// Whatever a recording holds, reading it never throws and never takes what the game couldn't
// have written: each bad line is refused, naming its line.
TEST(ReplayTest, ReaderRefusesEveryMalformedLine) {
  Recording r;
  std::string error;
  ASSERT_TRUE(Recording::Parse(RecordingText(), r, error)) << error;
  EXPECT_EQ(r.events.size(), 4u);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pref i zz coin\n", "bad pref"},
      {"pref i 99999999999 coin\n", "bad pref"},
      {"pref i 5x coin\n", "bad pref"},
      {"pref f zz coin\n", "bad pref"},
      {"pref f 123456789 coin\n", "bad pref"},
      {"pref f 7fc00000 coin\n", "bad pref"},  // not a number
      {"pref f ff800000 coin\n", "bad pref"},  // minus infinity
      {"pref q 5 coin\n", "bad pref"},
      {"pref i 5\n", "bad pref"},
      {"ticks 18446744073709551615\n", "bad tick count"},
      {"ticks 36288001\n", "bad tick count"},  // a moment more than a week
      {"ticks -1\n", "bad tick count"},
      {"ticks 12 13\n", "bad tick count"},
      {"seed -1\n", "bad seed"},
      {"seed 18446744073709551616\n", "bad seed"},
      {"seed\n", "bad seed"},
      {"mission 7\n", "bad mission"},
      {"mission -2\n", "bad mission"},
      {"screen 0 0\n", "bad screen"},
      {"screen 1920\n", "bad screen"},
      {"screen 99999999999 1080\n", "bad screen"},
      {"50 pointer 0 1 zz 40000000\n", "bad pointer"},
      {"50 pointer 0 1 7f800000 40000000\n", "bad pointer"},
      {"50 pointer 3 1 3f800000 40000000\n", "bad pointer"},
      {"50 pointer 0 -1 3f800000 40000000\n", "bad pointer"},
      {"50 pointer 0 1 3f800000\n", "bad pointer"},
      {"50 key 99 1\n", "bad key"},
      {"50 key -1 1\n", "bad key"},
      {"50 key 3 2\n", "bad key"},
      {"50 touch 2\n", "bad touch"},
      {"50 touch\n", "bad touch"},
      {"50 click\n", "bad click"},
      {"50 wobble\n", "unknown input"},
      {"-1 touch 1\n", "unknown line"},
      {"18446744073709551615 touch 1\n", "unknown line"},
      {"1e3 touch 1\n", "unknown line"},
      {"\n", "empty line"},
      {"35 touch 0\n", "inputs out of order"},
  };
  for (const auto& [line, message] : cases) {
    const std::string text = RecordingText(line);
    bool ok = true;
    EXPECT_NO_THROW(ok = Recording::Parse(text, r, error)) << line;
    EXPECT_FALSE(ok) << line;
    EXPECT_NE(error.find("line 12: " + message), std::string::npos) << line << " gave: " << error;
  }
  for (const std::string& cut : {std::string(""), std::string("rotorstrike-recording 1\n"),
                                 RecordingText().substr(0, RecordingText().size() - 1)}) {
    EXPECT_FALSE(Recording::Parse(cut, r, error));
    EXPECT_TRUE(r.events.empty() && r.prefs.empty());
  }
}

// Counts are bounded: a file of endless inputs or prefs is refused at the limit, not held.
TEST(ReplayTest, ReaderBoundsInputsAndPrefs) {
  Recording::Limits limits;
  limits.events = 6;
  limits.prefs = 3;
  Recording r;
  std::string error;
  ASSERT_TRUE(Recording::Parse(RecordingText("50 touch 0\n60 touch 1\n"), r, error, limits)) << error;
  EXPECT_FALSE(Recording::Parse(RecordingText("50 touch 0\n60 touch 1\n70 touch 0\n"), r, error, limits));
  EXPECT_NE(error.find("line 14: too many inputs"), std::string::npos) << error;
  ASSERT_TRUE(Recording::Parse(RecordingText("pref i 1 x\n"), r, error, limits)) << error;
  EXPECT_FALSE(Recording::Parse(RecordingText("pref i 1 x\npref i 1 y\n"), r, error, limits));
  EXPECT_NE(error.find("line 13: too many prefs"), std::string::npos) << error;
}

// Only a regular file of sane size is read; a file the game writes is one it reads back.
TEST(ReplayTest, LoadTakesOnlyRegularFilesOfSaneSize) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/replay-load";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Recording r;
  std::string error;
  EXPECT_FALSE(Recording::Load(dir, r, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(Recording::Load("/dev/null", r, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(Recording::Load(dir + "/missing", r, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

  const std::string big = dir + "/big";
  { std::ofstream(big) << RecordingText(); }
  std::filesystem::resize_file(big, Recording::MAX_FILE_BYTES + 1);  // sparse: costs no disk
  EXPECT_FALSE(Recording::Load(big, r, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;

  Recording good;
  ASSERT_TRUE(Recording::Parse(RecordingText(), good, error)) << error;
  const std::string path = dir + "/good";
  ASSERT_TRUE(good.Save(path, error)) << error;
  ASSERT_TRUE(Recording::Load(path, r, error)) << error;
  EXPECT_EQ(r.events, good.events);

  // A key with a line break (a hand-edited save may hold one) would not read back: refused.
  good.prefs.push_back({"two\nlines", false, 1, 0});
  EXPECT_FALSE(good.Save(dir + "/unreadable", error));
  EXPECT_NE(error.find("cannot record"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir + "/unreadable"));
}

// A recording made before the game's code was renamed still plays back: it names buttons by
// their objects' names from the canvas, which stay as they were. Made with
// `rotorstrike --headless --autoplay --seed 7 --max-seconds 40 --record home-v1.rec`: it starts
// on the home screen and clicks through the tutorial into the training mission.
TEST(ReplayTest, VersionOneRecordingStillReplays) {
  Recording rec;
  std::string error;
  ASSERT_TRUE(Recording::Load(std::string(RS_TEST_DATA_DIR) + "/home-v1.rec", rec, error)) << error;
  ASSERT_EQ(rec.mission, -1);
  HeadlessGame h(rec.seed);
  RunOptions o;
  o.replay = &rec;
  RunResult r;
  const auto flown = Fly(h, o, &r);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(flown.size(), 1u);
  EXPECT_EQ(flown[0]["mission"], 0);
  // Its taps still reach the training mission and fly it; the figures of the flight follow
  // the game's tuning, which has moved on since the recording was made (a recording repeats
  // a run exactly only on the build that made it).
  EXPECT_GT(flown[0]["killed"].get<int>(), 0);
}
