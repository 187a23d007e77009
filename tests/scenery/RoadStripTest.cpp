// Road strips: bonus coin rows and obstacles that cross once per activation.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "scenery/RoadStrip.h"
#include "scenery/SceneryFixture.h"

using namespace eng;

namespace {

class RoadStripTest : public SceneryFixture {
 protected:
  // A bonus row as the scene lays it out: an empty holder with 16 coin sprites, switched off
  // until a wave activates it.
  RoadStrip* MakeBonusRow(std::vector<GameObject*>& coins) {
    scene.BeginBuild();
    GameObject* row = scene.CreateObject("bonusCoin");
    row->tag = "Bonus";
    row->transform.localPosition = {14, 1, 0};
    row->SetActive(false);
    for (int i = 0; i < 16; ++i)
      coins.push_back(MakeSpriteObject("coin" + std::to_string(i), row, {float(i), 0, 0}, 1));
    auto* stuff = row->AddComponent<RoadStrip>();
    scene.EndBuild();
    return stuff;
  }
  static int Shown(const std::vector<GameObject*>& coins) {
    return int(std::count_if(coins.begin(), coins.end(), [](GameObject* c) { return c->activeSelf(); }));
  }
  // The row length the next activation will draw, read from a copy of the scene's generator.
  int NextRowLength() const {
    Random probe = scene.random;
    const int k = probe.Range(10, 17);
    return k % 2 == 1 ? k + 1 : k;
  }
};

TEST_F(RoadStripTest, BonusRowShowsItsFirstCoinsButKeepsTheSceneLayoutOnItsVeryFirstActivation) {
  std::vector<GameObject*> coins;
  RoadStrip* stuff = MakeBonusRow(coins);
  coins[3]->SetActive(false);
  coins[15]->SetActive(false);

  stuff->gameObject->SetActive(true);  // before it has ever run
  for (int i = 0; i < 16; ++i) EXPECT_EQ(coins[i]->activeSelf(), i != 3 && i != 15) << "coin " << i;
  scene.Tick();
  ASSERT_EQ(stuff->childSprites.size(), 16u) << "hidden coins belong to the row too";
  EXPECT_EQ(stuff->spriteRender, coins[0]->GetComponent<SpriteRenderer>());
  EXPECT_NEAR(stuff->endPos, LeftEdge() - 0.5f * 14, 1e-4) << "14 coins are shown when it first runs";
  EXPECT_FLOAT_EQ(stuff->startPos, 14);

  for (int round = 0; round < 6; ++round) {
    coins[1]->SetActive(false);  // picked up on the crossing before
    stuff->gameObject->SetActive(false);
    const int k = NextRowLength();
    stuff->gameObject->SetActive(true);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(coins[i]->activeSelf(), i < k) << "k " << k << " coin " << i;
  }
}

// Row lengths 10, 12, 14, 16 with 10 half as likely as the others; odd lengths never.
TEST_F(RoadStripTest, RowLengthsFollowTheRoundedUpDraw) {
  std::vector<GameObject*> coins;
  RoadStrip* stuff = MakeBonusRow(coins);
  stuff->gameObject->SetActive(true);
  scene.Tick();
  const int draws = 7000;
  std::map<int, int> counts;
  for (int i = 0; i < draws; ++i) {
    stuff->gameObject->SetActive(false);
    stuff->gameObject->SetActive(true);
    ++counts[Shown(coins)];
  }
  EXPECT_EQ(counts.size(), 4u);
  EXPECT_NEAR(counts[10], draws / 7, 150);
  for (int k : {12, 14, 16}) EXPECT_NEAR(counts[k], 2 * draws / 7, 150) << "k " << k;
}

// An obstacle comes back at its own height every time; a bonus row at a new random height.
TEST_F(RoadStripTest, StripCrossesOnceAndWaitsAtItsStart) {
  for (const char* tag : {"Obstacle", "Bonus"}) {
    SCOPED_TRACE(tag);
    scene.BeginBuild();
    GameObject* strip = MakeSpriteObject("strip", nullptr, {4, -2, 3}, 2);
    strip->tag = tag;
    strip->SetActive(false);
    auto* stuff = strip->AddComponent<RoadStrip>();
    stuff->speed = 60;  // one unit a tick
    scene.EndBuild();

    std::vector<float> heights;
    for (int crossing = 0; crossing < 4; ++crossing) {
      const float y = strip->transform.position().y;
      strip->SetActive(true);
      // Left edge - half the width × one sprite: from x = 4 that is 16 steps away.
      EXPECT_EQ(TicksUntilInactive(strip, 100), 16) << "crossing " << crossing;
      EXPECT_NEAR(stuff->endPos, LeftEdge() - 1, 1e-4);
      const Vector3 back = strip->transform.position();
      EXPECT_FLOAT_EQ(back.x, 4);
      EXPECT_FLOAT_EQ(back.z, 0);
      if (std::string(tag) == "Obstacle") {
        EXPECT_FLOAT_EQ(back.y, -2);
      } else {
        EXPECT_GE(back.y, -3.5f);
        EXPECT_LE(back.y, 3.5f);
        EXPECT_NE(back.y, y);
      }
      heights.push_back(back.y);
    }
    if (std::string(tag) == "Bonus") {
      EXPECT_NE(heights[0], heights[1]);
    }
  }
}

// A strip switched off before it ever ran has no start yet: it stays where the scene put it
// instead of jumping to x = 0, and takes that place as its start later.
TEST_F(RoadStripTest, SwitchedOffBeforeItsFirstRunKeepsItsScenePlace) {
  scene.BeginBuild();
  GameObject* strip = MakeSpriteObject("obstacle", nullptr, {9, 1, 0}, 2);
  strip->tag = "Obstacle";
  auto* stuff = strip->AddComponent<RoadStrip>();
  scene.EndBuild();
  strip->SetActive(false);
  EXPECT_EQ(strip->transform.position(), (Vector3{9, 1, 0}));
  strip->SetActive(true);
  scene.Tick();
  EXPECT_FLOAT_EQ(stuff->startPos, 9);
}

}  // namespace
