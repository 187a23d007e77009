// The game controller's creation, pools, effects, bounty coins, reset and level loading.
#include <algorithm>

#include "GameFixture.h"
#include "enemies/EnemyHandler.h"
#include "enemies/EnemySoldier.h"

using namespace gamefix;
using eng::GameObject;
using eng::Vector3;

// Calls the game controller's methods directly and compares its pools, flags, scenery and running
// routines with what is expected. Every test builds at least one GameScene, whose constructor has
// already run one tick, so the starting pools exist when the checks begin. Only this first test
// runs further ticks, after which the duplicate's object must be gone. Elsewhere no frame passes
// between set-up and check, so pieces whose Probe life is one frame are still in the state the
// test or the controller gave them. Loops over cases mostly take a fresh scene per case; the
// scenery tests keep one scene on purpose.
TEST(GameControllerCore, SecondControllerRemovesItselfAndTheFirstKeepsItsPools) {
  GameScene g;
  g.scene.BeginBuild();
  GameObject* other = g.scene.CreateObject("GameController2");
  auto* second = other->AddComponent<GameController>();
  second->enemyPrefabHeli = &g.t1;
  g.scene.EndBuild();
  g.scene.RunTicks(2);
  EXPECT_EQ(GameController::Of(g.scene), g.gc);
  EXPECT_EQ(g.scene.Find("GameController2"), nullptr);
  EXPECT_EQ(g.gc->enemyListHeli.size(), 1u);
}

// Needs no call of its own: the pools checked here were filled by the single tick inside the
// GameScene constructor.
TEST(GameControllerCore, FirstRunBuildsOneInactiveMemberPerPoolAndEmptyEffectPools) {
  GameScene g;
  struct PoolCase {
    std::vector<GameObject*>* list;
    GameObject* holder;
  };
  for (PoolCase c :
       {PoolCase{&g.gc->enemyListHeli, g.gc->enemyHolderHeli}, PoolCase{&g.gc->enemyListJet, g.gc->enemyHolderJet},
        PoolCase{&g.gc->enemyListVehicle, g.gc->enemyHolderVehicle}, PoolCase{&g.gc->coinList, g.gc->coinHolder}}) {
    // Stops the test on an empty pool, because the next lines index member 0.
    ASSERT_EQ(c.list->size(), 1u);
    EXPECT_FALSE((*c.list)[0]->activeSelf());
    EXPECT_EQ((*c.list)[0]->parent(), c.holder);
  }
  // Enemy clones keep the template's place; the coin is cloned at the origin.
  EXPECT_EQ(g.gc->enemyListHeli[0]->transform.position().x, 12);
  EXPECT_EQ(g.gc->coinList[0]->transform.position().x, 0);
  // Effects are cloned on demand by CreateEffect, so nothing is in these pools until the first
  // effect is asked for.
  EXPECT_TRUE(g.gc->explosionList.empty());
  EXPECT_TRUE(g.gc->effectCoinList.empty());
}

TEST(GameControllerCore, EnemyClonesGetTheirStartAndEndPointsBeforeTheyAreSwitchedOff) {
  GameScene g;
  eng::Template soldier;
  soldier.build = [](eng::Scene& s) {
    GameObject* o = s.CreateObject("soldier");
    o->AddComponent<EnemySoldier>();
    return o;
  };
  // The new clone is appended behind the T1 unit from the first run, which gives two members and
  // makes back() the soldier.
  g.gc->CreateNewEnemy(&soldier, g.gc->enemyHolderHeli, g.gc->enemyListHeli);
  ASSERT_EQ(g.gc->enemyListHeli.size(), 2u);
  auto* unit = g.gc->enemyListHeli.back()->GetComponent<EnemySoldier>();
  // endPos is worked out from the screen's left edge, so finding it set on a switched-off unit
  // shows that the set-up ran before the deactivation.
  EXPECT_FLOAT_EQ(unit->endPos, g.scene.LeftEdge() - 0.5f);
  EXPECT_FALSE(unit->gameObject->activeSelf());
  // A missing template adds nothing instead of crashing.
  g.gc->CreateNewEnemy(nullptr, g.gc->enemyHolderHeli, g.gc->enemyListHeli);
  EXPECT_EQ(g.gc->enemyListHeli.size(), 2u);
}

TEST(GameControllerCore, EffectsCloneWhileBusyAndReuseTheHighestFreeMember) {
  GameScene g;
  auto* gc = g.gc;
  auto& pool = gc->explosionList;
  // The three places differ in every coordinate but z, so one coordinate is enough to tell which
  // call placed a member.
  const Vector3 a{1, 2, 0}, b{3, 4, 0}, c{5, 6, 0};
  gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, &g.explosion, gc->explosionHolder, a);
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool[0]->transform.position().x, a.x);
  // Member 0 is still active, as effect clones carry a Probe with no life limit, so this call has
  // to clone a second one.
  gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, &g.explosion, gc->explosionHolder, b);
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool[1]->transform.position().y, b.y);
  EXPECT_EQ(pool[1]->parent(), gc->explosionHolder);

  pool[0]->SetActive(false);
  pool[1]->SetActive(false);
  // With both members free, the one at the higher index is taken: member 1 moves to c, member 0
  // stays off and the pool does not grow.
  gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, &g.explosion, gc->explosionHolder, c);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_TRUE(pool[1]->activeSelf());
  EXPECT_FALSE(pool[0]->activeSelf());
  EXPECT_EQ(pool[1]->transform.position().x, c.x);

  // The other pool is kept apart, and an unknown name selects none.
  gc->CreateEffect(GameConstants::COIN_EFFECT, &g.effectCoin, gc->effectCoinHolder, a);
  EXPECT_EQ(gc->effectCoinList.size(), 1u);
  // The pool is chosen by the name alone. The valid template and holder passed here do not make an
  // unknown name clone anything.
  gc->CreateEffect("sparkles", &g.explosion, gc->explosionHolder, a);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(gc->effectCoinList.size(), 1u);
  // No template and nothing free: nothing is moved.
  gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, nullptr, gc->explosionHolder, a);
  EXPECT_EQ(pool[1]->transform.position().x, c.x);
}

// Covers how coins already in the pool are reused before new ones are cloned, including the odd
// results for an amount of zero.
TEST(GameControllerCore, BountyWalksTheCoinPoolFromItsEndAndClonesAtTheFirstMember) {
  struct Case {
    const char* what;
    std::vector<bool> active;  // the pool's members before the call
    int amount;
    std::vector<bool> after;  // members after the call (clones appended)
  };
  // An amount of zero still deals with the pool's last member: it is placed if free, left alone if
  // busy, and if it is busy and also the only member, a clone is made. In the last case, five
  // coins from two free members means two reused and three cloned, so the pool ends at five.
  const Case cases[] = {
      {"member 0 busy: 2 and 1, then a clone", {true, false, false}, 3, {true, true, true, true}},
      {"one free coin, then a clone", {false}, 2, {true, true}},
      {"zero still places the last free coin", {true, true, false}, 0, {true, true, true}},
      {"zero with the last coin busy places none", {false, true}, 0, {false, true}},
      {"zero on a single busy coin clones one", {true}, 0, {true, true}},
      {"more than the pool: a second walk", {false, false}, 5, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameScene g;
    auto& pool = g.gc->coinList;
    while (pool.size() < c.active.size()) g.gc->CreateNewStuff(&g.coin, pool, g.gc->coinHolder);
    // Coins have no life limit, so a member set active here stays busy through the call below.
    for (size_t i = 0; i < c.active.size(); ++i) pool[i]->SetActive(c.active[i]);
    const Vector3 p{7, -2, 0};
    g.gc->SpawnBounty(c.amount, p);
    // Must hold before the loop, which indexes the expected states by the pool's real size.
    ASSERT_EQ(pool.size(), c.after.size());
    for (size_t i = 0; i < pool.size(); ++i) {
      EXPECT_EQ(pool[i]->activeSelf(), c.after[i]) << "member " << i;
      // Picks the coins this call put into play: clones past the old size, or members that went
      // from free to active. In the first case these are members 1, 2 and 3; member 0 was busy
      // before, so its place is not checked.
      if (i >= c.active.size() || (c.after[i] && !c.active[i])) {
        EXPECT_EQ(pool[i]->transform.position().x, p.x) << "member " << i;
        EXPECT_EQ(pool[i]->parent(), g.gc->coinHolder);
      }
    }
  }
}

// If SpawnBounty kept looking for a coin it can never get, this test would hang rather than fail.
TEST(GameControllerCore, BountyWithoutACoinTemplateGivesUpInsteadOfSpinning) {
  GameScene g;
  // The only coin is busy and the template is about to be removed, so no coin can be reused or
  // cloned.
  g.gc->coinList[0]->SetActive(true);
  g.gc->coinPrefab = nullptr;
  g.gc->SpawnBounty(4, {0, 0, 0});
  EXPECT_EQ(g.gc->coinList.size(), 1u);
  // An empty pool has no last member to start the walk from; with the template back, both coins
  // must come from cloning.
  g.gc->coinList.clear();
  g.gc->coinPrefab = &g.coin;
  g.gc->SpawnBounty(2, {0, 0, 0});
  EXPECT_EQ(g.gc->coinList.size(), 2u);
}

// Every mission starts from its own state: a boss downed in an earlier attempt at mission 5
// or 6 must not change the next attempt's script.
TEST(GameControllerCore, ResetClearsTheRunAndTheBossFlags) {
  // Runs with the boss flags both set and unset, as Reset must leave them false from either state.
  for (bool flags : {true, false}) {
    GameScene g;
    auto* gc = g.gc;
    gc->gameOver = gc->won = gc->firing = true;
    gc->firstBossDown = gc->secondBossDown = flags;
    gc->enemyAmount = 9;
    gc->parachutistAmount = 4;
    gc->coins = 35;
    gc->enemiesKilled = gc->enemyScore = gc->bossScore = gc->rescueScore = 7;
    for (auto* boss : {gc->bigBoss, gc->normalBoss, gc->normalBoss2}) boss->SetActive(true);
    gc->Reset();
    EXPECT_FALSE(gc->gameOver || gc->won || gc->firing);
    EXPECT_FALSE(gc->firstBossDown);
    EXPECT_FALSE(gc->secondBossDown);
    // One sum covers six counters; none of them is expected to go negative, so zero means each was
    // cleared.
    EXPECT_EQ(
        gc->enemyAmount + gc->parachutistAmount + gc->enemiesKilled + gc->enemyScore + gc->bossScore + gc->rescueScore,
        0);
    EXPECT_EQ(gc->coins, 0);
    for (auto* boss : {gc->bigBoss, gc->normalBoss, gc->normalBoss2}) EXPECT_FALSE(boss->activeSelf());
  }
}

TEST(GameControllerCore, ResetMapClearsOnlyTheSetPiecesOfTheMissionInMapLevel) {
  // Levels 0, 7 and -1 match none of the missions 1 to 6, so for them every set piece must stay
  // active.
  for (int level : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
    SCOPED_TRACE("mapLevel " + std::to_string(level));
    GameScene g;
    auto* gc = g.gc;
    // Indexed by mission number. Entry 0 is empty, and mission 1 lists no towers because the
    // fixture gives it none.
    std::vector<std::vector<GameObject*>*> sets[7] = {
        {},
        {&gc->missions[1].bonusStrips, &gc->missions[1].obstacles},
        {&gc->missions[2].bonusStrips, &gc->missions[2].obstacles, &gc->missions[2].towers},
        {&gc->missions[3].bonusStrips, &gc->missions[3].obstacles, &gc->missions[3].towers},
        {&gc->missions[4].bonusStrips, &gc->missions[4].obstacles, &gc->missions[4].towers},
        {&gc->missions[5].bonusStrips, &gc->missions[5].obstacles, &gc->missions[5].towers},
        {&gc->missions[6].bonusStrips, &gc->missions[6].obstacles, &gc->missions[6].towers}};
    for (auto& set : sets)
      for (auto* list : set)
        for (auto* o : *list) o->SetActive(true);
    gc->mapLevel = level;
    gc->ResetMap();
    for (int m = 1; m <= 6; ++m)
      for (auto* list : sets[m])
        EXPECT_EQ(GameScene::ActiveCount(*list), m == level ? 0 : static_cast<int>(list->size())) << "mission " << m;
  }
}

// Plays the cases in one scene, so whatever a mission leaves behind is seen by the next. Adding or
// reordering cases changes what the later ones expect.
TEST(GameControllerCore, DressSceneryShowsExactlyOneSceneryAndDressesTheMission) {
  GameScene g;
  auto* gc = g.gc;
  // The fixture's big boss has no EnemyHandler, so one is added here for the hit points read at
  // the end of each case.
  auto* bossBody = gc->bigBoss->AddComponent<EnemyHandler>();
  // Texture i belongs to mesh i. For missions 1 to 4 the ground is 2 * (mission - 1) and the
  // foreground one more, so mission 3 uses 4 and 5. Mission 5 has only a foreground, 8, and
  // mission 6 has neither.
  eng::Sprite tex[9];
  gc->missions[1].groundArt = &tex[0];
  gc->missions[1].foreArt = &tex[1];
  gc->missions[2].groundArt = &tex[2];
  gc->missions[2].foreArt = &tex[3];
  gc->missions[3].groundArt = &tex[4];
  gc->missions[3].foreArt = &tex[5];
  gc->missions[4].groundArt = &tex[6];
  gc->missions[4].foreArt = &tex[7];
  gc->missions[5].foreArt = &tex[8];
  eng::MeshRenderer* meshes[9];
  for (auto*& m : meshes) m = g.scene.CreateObject("strip")->AddComponent<eng::MeshRenderer>();
  gc->missions[1].groundMesh = meshes[0];
  gc->missions[1].foreMesh = meshes[1];
  gc->missions[2].groundMesh = meshes[2];
  gc->missions[2].foreMesh = meshes[3];
  gc->missions[3].groundMesh = meshes[4];
  gc->missions[3].foreMesh = meshes[5];
  gc->missions[4].groundMesh = meshes[6];
  gc->missions[4].foreMesh = meshes[7];
  gc->missions[5].foreMesh = meshes[8];

  struct Case {
    int level;
    // Not always the level itself: training, level 0, borrows the scenery of mission 6.
    int shown;  // the mission whose scenery shows, -1: none
    const char* rescue;
    std::vector<int> dressed;  // meshes given their own texture
  };
  // Played in this order, each after the previous, as missions flown one after another.
  const Case cases[] = {{3, 3, "0/5", {4, 5}}, {1, 1, "0/5", {0, 1}}, {5, 5, "0/5", {8}}, {6, 6, "0/5", {}},
                        {2, 2, "0/5", {2, 3}}, {4, 4, "0/5", {6, 7}}, {7, -1, "0/5", {}}, {-1, -1, "0/5", {}},
                        {0, 6, "0/0", {}},     {6, 6, "0/5", {}}};  // the training's big boss does not carry over
  bool trained = false;
  for (const Case& c : cases) {
    SCOPED_TRACE("mapLevel " + std::to_string(c.level));
    // Wipes the textures of the previous case, so that a mesh dressed earlier does not pass as
    // dressed now.
    for (auto* m : meshes) m->material.mainTexture = nullptr;
    gc->mapLevel = c.level;
    // A value DressScenery would never write, so a label it failed to update shows up.
    g.ui->rescueText->text = "stale";
    gc->DressScenery();
    for (int i = 1; i < MISSION_COUNT; ++i)
      EXPECT_EQ(gc->missions[i].scenery->activeSelf(), i == c.shown) << "scenery " << i;
    EXPECT_EQ(g.ui->rescueText->text, c.rescue);
    for (int i = 0; i < 9; ++i) {
      bool dressed = std::find(c.dressed.begin(), c.dressed.end(), i) != c.dressed.end();
      EXPECT_EQ(meshes[i]->material.mainTexture, dressed ? &tex[i] : nullptr) << "mesh " << i;
    }
    const bool training = c.level == 0;
    // Latches on at level 0 and stays on, so the final mission 6 case expects the drones and side
    // gun active although it is not training.
    trained = trained || training;
    // Loading a mission only ever switches these on; the helicopter's set-up dresses the rest.
    EXPECT_EQ(g.heli->drones1->gameObject->activeSelf(), trained);
    EXPECT_EQ(g.heli->drones2->gameObject->activeSelf(), trained);
    EXPECT_EQ(g.heli->normalSideGun->activeSelf(), trained);
    // The last case returns from training to mission 6 and so proves that the boss drops from
    // 10000 back to 100.
    EXPECT_EQ(bossBody->HP, training ? 10000 : 100);
    EXPECT_EQ(bossBody->originalHP, training ? 10000 : 100);
  }
}

TEST(GameControllerCore, DressSceneryWithTooFewSceneriesShowsWhatExists) {
  GameScene g;
  // Collected before any scenery pointer is cleared, so the objects of missions 3 and 5 are still
  // counted below. Mission 0 has no scenery and is skipped, as ActiveCount dereferences each
  // entry.
  std::vector<GameObject*> sceneries;
  for (MissionScene& m : g.gc->missions)
    if (m.scenery) sceneries.push_back(m.scenery);
  for (int level : {3, 5}) g.gc->missions[level].scenery = nullptr;
  for (int level : {3, 5}) {
    g.gc->mapLevel = level;
    g.gc->DressScenery();
    // With the mission's own scenery missing, no other one may be shown in its place.
    EXPECT_EQ(GameScene::ActiveCount(sceneries), 0);
  }
  g.gc->mapLevel = 0;
  g.gc->DressScenery();
  EXPECT_TRUE(g.gc->missions[6].scenery->activeSelf()) << "the training flies over the scenery it borrows";
  // Leaves only missions 0 and 1, so both level 6 and the scenery that training borrows lie past
  // the end. Getting through the two calls is the whole check.
  g.gc->missions.resize(2);
  g.gc->mapLevel = 6;
  g.gc->DressScenery();
  g.gc->mapLevel = 0;
  g.gc->DressScenery();
  SUCCEED();
}

// Counts routines straight after StartLevel, before any tick, in a new scene per level so that an
// earlier script cannot add to the count.
TEST(GameControllerCore, StartLevelStartsOnlyTheSevenScripts) {
  for (int level : {-1, 7, 100}) {
    GameScene g;
    g.Start(level);
    EXPECT_EQ(g.gc->RunningRoutines(), 0) << level;
  }
  for (int level = 0; level <= 6; ++level) {
    GameScene g;
    g.Start(level);
    EXPECT_EQ(g.gc->RunningRoutines(), 1) << level;
  }
}
