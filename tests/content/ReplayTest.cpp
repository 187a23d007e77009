#include <gtest/gtest.h>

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
