// Parallax tiles and texture-scrolling strips.
#include <string>
#include <vector>

#include "scenery/InfiniteBackground.h"
#include "scenery/ParallaxBackground.h"
#include "scenery/RoadStrip.h"
#include "scenery/SceneryFixture.h"

using namespace eng;

namespace {

class ParallaxTest : public SceneryFixture {
 protected:
  // One tile of 10 units under `layer`.
  ParallaxBackground* AddTile(GameObject* layer, float x, float slow = 6, float normal = 6) {
    GameObject* o = MakeSpriteObject("tile", layer, {x, 1.5f, 2}, 10, 4);
    auto* t = o->AddComponent<ParallaxBackground>();
    t->slowSpeed = slow;
    t->normalSpeed = normal;
    return t;
  }
};

// A row of three 10-unit tiles moving 0.1 per tick: the tile that crosses left edge - 5 jumps
// by exactly the row's length, once, and lands right behind the last tile.
TEST_F(ParallaxTest, TileThatLeavesTheScreenJumpsBehindTheRowOnce) {
  struct Case {
    const char* what;
    float fromEnd;   // the first tile's start, relative to left edge - 5
    float expected;  // the first tile after one tick, relative to left edge - 5
  };
  const std::vector<Case> cases = {
      {"crosses the end this frame", 0.05f, 0.05f - 0.1f + 30},
      {"still on screen", 0.15f, 0.05f},
      {"far past the end wraps a single step", -50, -50 - 0.1f + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene& s = scene;
    s.BeginBuild();
    GameObject* layer = s.CreateObject("layer");
    const float end = LeftEdge() - 5;
    auto* first = AddTile(layer, end + c.fromEnd);
    AddTile(layer, end + c.fromEnd + 10);
    auto* last = AddTile(layer, end + c.fromEnd + 20);
    s.EndBuild();
    s.Tick();
    EXPECT_NEAR(first->endPos, end, 1e-4);
    EXPECT_NEAR(first->startPos, 30, 1e-4);
    const Vector3 p = first->transform().position();
    EXPECT_NEAR(p.x, end + c.expected, 1e-3);
    EXPECT_FLOAT_EQ(p.y, 1.5f);
    EXPECT_FLOAT_EQ(p.z, 2);
    if (c.fromEnd > 0 && c.fromEnd < 0.1f) {
      EXPECT_NEAR(p.x - last->transform().position().x, 10, 1e-3) << "no gap behind the last tile";
    }
    layer->SetActive(false);
  }
}

// The row length counts every active tile below the parent, textured strips and deeper
// tiles included, switched-off tiles not.
TEST_F(ParallaxTest, RowLengthCountsActiveTilesOfEveryKindBelowTheParent) {
  scene.BeginBuild();
  GameObject* layer = scene.CreateObject("layer");
  auto* tile = AddTile(layer, 0);
  AddTile(layer, 10);
  GameObject* strip = scene.CreateObject("strip", layer);
  strip->AddComponent<InfiniteBackground>();
  GameObject* group = scene.CreateObject("group", layer);
  AddTile(group, 20);
  AddTile(layer, 30)->gameObject->SetActive(false);
  scene.EndBuild();
  scene.Tick();
  EXPECT_NEAR(tile->startPos, 40, 1e-4);
}

TEST_F(ParallaxTest, SlowUntilTheFirstTouchAndNormalTheFrameAfter) {
  scene.BeginBuild();
  GameObject* layer = scene.CreateObject("layer");
  auto* tile = AddTile(layer, 0, 3, 12);
  scene.EndBuild();
  scene.Tick();
  EXPECT_NEAR(tile->transform().position().x, -3 * DT, 1e-5);
  gc->firing = true;
  scene.Tick();
  EXPECT_NEAR(tile->transform().position().x, -3 * DT - 12 * DT, 1e-5);
}

class InfiniteBackgroundTest : public SceneryFixture {
 protected:
  InfiniteBackground* MakeStrip(float slow, float normal) {
    GameObject* o = scene.CreateObject("ground");
    o->transform.localPosition = {2, -4, 0};
    auto* strip = o->AddComponent<InfiniteBackground>();
    strip->renderer = o->AddComponent<MeshRenderer>();
    strip->slowSpeed = slow;
    strip->normalSpeed = normal;
    return strip;
  }
};

// The offset steps by the speed each frame and wraps only once it is strictly past 1.
TEST_F(InfiniteBackgroundTest, OffsetStepsPerFrameAndWrapsOnlyPastOne) {
  struct Case {
    float before, speed, after;
  };
  const std::vector<Case> cases = {{0.5f, 0.25f, 0.75f}, {0.75f, 0.25f, 1.0f}, {1.0f, 0.25f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.speed);
    scene.BeginBuild();
    InfiniteBackground* strip = MakeStrip(c.speed, 0.9f);
    scene.EndBuild();
    strip->posX = c.before;
    scene.Tick();
    EXPECT_FLOAT_EQ(strip->posX, c.after);
    EXPECT_EQ(strip->renderer->material.mainTextureOffset, (Vector2{c.after, 0}));
    EXPECT_EQ(strip->transform().position(), (Vector3{2, -4, 0})) << "the strip itself stays put";
    strip->gameObject->SetActive(false);
  }
}

TEST_F(InfiniteBackgroundTest, TakesItsDrawingLayerAndUsesNormalSpeedAfterTheTouchWhateverTheFrameTime) {
  scene.sortingLayers = {"Default", "Background", "Ground"};
  scene.BeginBuild();
  InfiniteBackground* strip = MakeStrip(0.01f, 0.1f);
  strip->sortingLayerName = "Ground";
  strip->sortingOrder = 7;
  scene.EndBuild();
  scene.Tick();
  EXPECT_EQ(strip->renderer->sortingLayer, 2);
  EXPECT_EQ(strip->renderer->sortingOrder, 7);
  EXPECT_FLOAT_EQ(strip->posX, 0.01f);
  gc->firing = true;
  scene.time.timeScale = 0.5f;  // slow motion does not slow a per-frame step
  scene.Tick();
  EXPECT_FLOAT_EQ(strip->posX, 0.11f);
}

// Once the mission is over, or while it is paused, no scenery moves: tiles and road strips
// because their step is scaled by the frame time or gated, textured strips by their own test.
TEST_F(SceneryFixture, NothingMovesAfterGameOverOrDuringAPause) {
  struct Case {
    const char* what;
    bool gameOver;
    float timeScale;
    bool startFire;
  };
  const std::vector<Case> cases = {
      {"game over", true, 1, true}, {"game over before the touch", true, 1, false}, {"paused", false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc->gameOver = false;
    gc->firing = false;
    scene.time.timeScale = 1;
    scene.BeginBuild();
    GameObject* layer = scene.CreateObject("layer");
    GameObject* tileObj = MakeSpriteObject("tile", layer, {3, 0, 0}, 10);
    tileObj->AddComponent<ParallaxBackground>();
    GameObject* stripObj = scene.CreateObject("strip", layer);
    auto* strip = stripObj->AddComponent<InfiniteBackground>();
    strip->renderer = stripObj->AddComponent<MeshRenderer>();
    strip->slowSpeed = strip->normalSpeed = 0.1f;
    GameObject* road = MakeSpriteObject("obstacle", nullptr, {5, -2, 0}, 1);
    road->tag = "Obstacle";
    road->AddComponent<RoadStrip>()->speed = 6;
    scene.EndBuild();
    scene.Tick();  // everything has run once and moved once
    const float tileX = tileObj->transform.position().x;
    const float posX = strip->posX;
    const float roadX = road->transform.position().x;
    EXPECT_LT(roadX, 5.0f);

    gc->gameOver = c.gameOver;
    gc->firing = c.startFire;
    scene.time.timeScale = c.timeScale;
    scene.RunTicks(10);
    EXPECT_FLOAT_EQ(tileObj->transform.position().x, tileX);
    EXPECT_FLOAT_EQ(strip->posX, posX);
    EXPECT_EQ(strip->renderer->material.mainTextureOffset, (Vector2{posX, 0}));
    EXPECT_FLOAT_EQ(road->transform.position().x, roadX);
    EXPECT_TRUE(road->activeSelf());
    layer->SetActive(false);
    road->SetActive(false);
  }
}

}  // namespace
