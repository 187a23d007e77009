// The camera shake: felt for a moment after a big blow, only in the picture, never with the
// setting off.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Preferences.h"
#include "game/GameConstants.h"
#include "scenery/CameraShake.h"
#include "scenery/SceneryFixture.h"

using namespace eng;

namespace {

class CameraShakeTest : public SceneryFixture {
 protected:
  void SetUp() override {
    SceneryFixture::SetUp();
    scene.prefs = &prefs;
    scene.BeginBuild();
    shake = scene.CreateObject("CameraShake")->AddComponent<CameraShake>();
    scene.EndBuild();
  }
  float Offset() const { return std::hypot(scene.camera.shake.x, scene.camera.shake.y); }
  // The offset after each of n ticks.
  std::vector<Vector2> Run(int n) {
    std::vector<Vector2> seen;
    for (int i = 0; i < n; ++i) {
      scene.Tick();
      seen.push_back(scene.camera.shake);
    }
    return seen;
  }

  Preferences prefs;
  CameraShake* shake = nullptr;
};

// It swings within its strength, dies away and is gone when its time is up; the edges that play
// goes by never move, no random number is drawn, and the same blow always shakes the same way.
TEST_F(CameraShakeTest, ShakesThePictureOnlyAlongAFixedCurveThatDiesAway) {
  const float left = scene.LeftEdge(), bottom = scene.BottomEdge();
  const Random before = scene.random;
  shake->Shake(0.3f, 0.5f);  // 30 ticks
  const std::vector<Vector2> first = Run(40);
  float largest = 0, early = 0, late = 0;
  for (int i = 0; i < 40; ++i) {
    const float d = std::hypot(first[i].x, first[i].y);
    largest = std::max(largest, d);
    if (i < 10) early = std::max(early, d);
    if (i >= 20 && i < 29) late = std::max(late, d);
    if (i >= 29) {
      EXPECT_EQ(d, 0) << "tick " << i + 1 << ": its time is up";
    }
    EXPECT_EQ(scene.LeftEdge(), left);
    EXPECT_EQ(scene.BottomEdge(), bottom);
  }
  EXPECT_GT(early, 0.1f) << "felt";
  EXPECT_LE(largest, 0.3f) << "within its strength";
  EXPECT_LT(late, early * 0.3f) << "dying away";
  EXPECT_EQ(scene.random.Range(0, 1000000), Random(before).Range(0, 1000000)) << "no random number drawn";

  shake->Shake(0.3f, 0.5f);
  EXPECT_EQ(Run(40), first) << "the same blow, the same shake";
}

TEST_F(CameraShakeTest, AWeakerBlowDoesNotCutAStrongShakeShort) {
  shake->Shake(0.3f, 0.5f);
  Run(5);
  shake->Shake(0.05f, 0.2f);
  float later = 0;
  for (const Vector2& v : Run(20)) later = std::max(later, std::hypot(v.x, v.y));
  EXPECT_GT(later, 0.05f) << "the strong one runs on";
  shake->Shake(0.3f, 0.5f);  // a fresh big blow takes over the tail of the old one
  Run(25);
  EXPECT_TRUE(shake->shaking());
}

// Off when stored as 0 (or anything but 1), read at every shake and while one runs.
TEST_F(CameraShakeTest, WithTheSettingOffNothingMoves) {
  struct Case {
    const char* what;
    int stored;  // -1: never written
    bool moves;
  } cases[] = {
      {"never set: on", -1, true},
      {"on", 1, true},
      {"off", 0, false},
      {"anything else is off", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored >= 0) prefs.SetInt(GameConstants::SCREEN_SHAKE, c.stored);
    EXPECT_EQ(shake->Enabled(), c.moves);
    shake->Shake(0.3f, 0.5f);
    float largest = 0;
    for (const Vector2& v : Run(40)) largest = std::max(largest, std::hypot(v.x, v.y));
    EXPECT_EQ(largest > 0, c.moves);
  }

  prefs.SetInt(GameConstants::SCREEN_SHAKE, 1);
  shake->Shake(0.3f, 0.5f);
  Run(3);
  ASSERT_GT(Offset(), 0);
  prefs.SetInt(GameConstants::SCREEN_SHAKE, 0);  // turned off in the middle of a shake
  Run(1);
  EXPECT_EQ(Offset(), 0) << "stills at once";
  EXPECT_FALSE(shake->shaking());
}

TEST_F(CameraShakeTest, SwitchedOffItLeavesThePictureStill) {
  shake->Shake(0.3f, 0.5f);
  Run(3);
  ASSERT_GT(Offset(), 0);
  shake->gameObject->SetActive(false);
  EXPECT_EQ(Offset(), 0);
}

}  // namespace
