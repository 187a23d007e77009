// What the real scene owes every mission: soldiers the helicopter can reach, five parachutists
// wherever five are asked for, a kill count made of the enemies that really came, and one
// music theme at a time on every screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "PilotFixture.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "enemies/BulletMoveScript.h"
#include "enemies/EnemyHandler.h"
#include "enemies/EnemySoldier.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

bool On(const GameObject* o) {
  return o && o->activeInHierarchy();
}

// Starts mission n as the hangar's take-off does and lets the fade finish.
void TakeOff(Game& g, int n) {
  g.Start();
  g.scene.Tick();
  g.StartMission(n);
  for (int i = 0; i < 120 && !g.InMission(); ++i) g.scene.Tick();
  ASSERT_TRUE(g.InMission());
}

TEST(SceneRules, SoldiersComeInWhereTheHelicopterCanReachThem) {
  HeadlessGame h(5);
  Game& g = *h.game;
  g.Start();
  g.scene.Tick();
  const auto* limits = g.player->gameObject->GetComponent<HeightLimits>();
  ASSERT_NE(limits, nullptr);
  for (auto* pool : {&g.gc->enemyListHeli, &g.gc->enemyListJet}) {
    ASSERT_FALSE(pool->empty());
    GameObject* o = pool->front();
    const auto* soldier = o->GetComponent<EnemySoldier>();
    ASSERT_NE(soldier, nullptr);
    SCOPED_TRACE(o->name);
    EXPECT_GE(soldier->minPosSpawn, limits->floor);
    EXPECT_LE(soldier->maxPosSpawn, limits->ceiling);
    // Each switch-off places the next entrance.
    for (int i = 0; i < 200; ++i) {
      o->SetActive(true);
      o->SetActive(false);
      const float y = o->transform.position().y;
      ASSERT_GE(y, limits->floor);
      ASSERT_LE(y, limits->ceiling);
    }
  }
}

// The helicopter only waits at the floor, out of the parachutists' way and unharmed: by the
// time the first boss comes, each mission has let five of them into play. The last mission's
// rocket bosses come in the middle of its cycle, beside the parachutists: there the five have
// come by the end of the first cycle, when all its bonus strips come out.
TEST(SceneRules, FiveParachutistsComeInEveryMissionThatAsksForThem) {
  for (int mission = 1; mission <= 6; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    HeadlessGame h(7);
    Game& g = *h.game;
    TakeOff(g, mission);
    g.PressTouch();
    g.ReleaseTouch();
    GameObject* para = g.gc->parachutist;
    GameObject* firstBoss = mission == 3 || mission == 4 ? g.gc->normalBoss2 : g.gc->normalBoss;
    GameObject* lastStrip = g.gc->missions[6].bonusStrips.back();
    auto done = [&] { return mission == 6 ? lastStrip->activeSelf() : firstBoss->activeSelf(); };
    int entries = 0;
    bool was = false;
    for (int i = 0; i < 60 * 600 && !done(); ++i) {
      g.player->HP = 1000000;
      g.scene.Tick();
      const bool now = On(para);
      entries += now && !was;
      was = now;
    }
    ASSERT_TRUE(firstBoss->activeSelf());
    EXPECT_EQ(g.gc->parachutistAmount, 0) << "the waiting helicopter rescued no one";
    EXPECT_GE(entries, 5);
  }
}

// Notes every time the object it sits on comes into play.
class EntryCounter : public Behaviour {
 public:
  int* entries = nullptr;
  void OnEnable() override {
    if (entries) ++*entries;
  }
};

// The autopilot flies each mission fully upgraded; at its end the count the kill-all medal is
// judged by is the number of enemies, towers and bosses that came into play.
TEST(SceneRules, TheKillAllCountIsTheEnemiesThatReallyCame) {
  for (int mission = 1; mission <= 6; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    HeadlessGame h(static_cast<uint64_t>(mission));
    Game& g = *h.game;
    g.prefs.SetInt(CC::ARMOR_LEVEL, 10);
    g.prefs.SetInt(CC::PLAYER_GUN_LEVEL, 8);
    g.prefs.SetInt(CC::DRONES_LEVEL, 10);
    int entries = 0;
    auto watch = [&entries](GameObject* o) {
      if (!o || o->GetComponent<EntryCounter>()) return;
      EXPECT_FALSE(On(o)) << o->name << " came into play unseen";
      o->AddComponent<EntryCounter>()->entries = &entries;
    };
    RunOptions o;
    o.mission = mission;
    o.autoplay = true;
    o.stopAfterMission = true;
    o.afterTick = [&watch](Game& game, Autopilot*) {
      GameController* gc = game.gc;
      for (auto* pool : {&gc->enemyListHeli, &gc->enemyListJet, &gc->enemyListVehicle})
        for (GameObject* e : *pool) watch(e);
      for (GameObject* boss : {gc->bigBoss, gc->normalBoss, gc->normalBoss2}) watch(boss);
      for (auto* towers : {&gc->missions[2].towers, &gc->missions[3].towers, &gc->missions[4].towers,
                           &gc->missions[5].towers, &gc->missions[6].towers})
        for (GameObject* t : *towers) watch(t);
      return true;
    };
    int amount = -1, killed = -1, entriesAtEnd = -1;
    o.report = [&](const std::string& line) {
      const auto j = nlohmann::json::parse(line);
      amount = j["enemyAmount"];
      killed = j["killed"];
      entriesAtEnd = entries;
    };
    RunHeadless(g, o);
    ASSERT_GT(entriesAtEnd, 0);
    EXPECT_EQ(amount, entriesAtEnd);
    EXPECT_LE(killed, amount);
  }
}

// A flawless pilot: every enemy, tower and vehicle dies the moment it shows on screen, each boss
// five seconds after it came (long enough for a script to look at it again), and the mission's
// last boss just as one more of its escort is still coming in from beyond the right edge. No
// enemy ever gets away, so every mission must give it the kill-all medal.
TEST(SceneRules, AFlawlessRunEarnsTheKillAllMedalInEveryMission) {
  for (int mission = 1; mission <= 6; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    HeadlessGame h(11);
    Game& g = *h.game;
    TakeOff(g, mission);
    g.PressTouch();
    g.ReleaseTouch();
    GameController* gc = g.gc;
    GameObject* shot = g.scene.CreateObject("FlawlessShot");
    shot->SetActive(false);
    shot->tag = CC::PLAYER_BULLET_TAG;
    shot->AddComponent<BulletMoveScript>()->damage = 1000000;
    auto* shotCollider = shot->AddComponent<BoxCollider2D>();
    auto kill = [&](GameObject* o) {
      if (auto* body = o->GetComponentInChildren<EnemyHandler>()) body->OnTriggerEnter2D(*shotCollider);
    };
    GameObject* bosses[] = {gc->normalBoss, gc->normalBoss2, gc->bigBoss};
    uint64_t cameAt[3] = {};
    for (int i = 0; i < 60 * 1200 && !gc->won; ++i) {
      g.player->HP = 1000000;
      g.scene.Tick();
      bool escortComing = false;
      for (auto* pool : {&gc->enemyListHeli, &gc->enemyListJet, &gc->enemyListVehicle})
        for (GameObject* e : *pool) {
          if (!On(e)) continue;
          if (e->transform.position().x < g.scene.RightEdge())
            kill(e);
          else
            escortComing = true;
        }
      for (auto* towers : {&gc->missions[2].towers, &gc->missions[3].towers, &gc->missions[4].towers,
                           &gc->missions[5].towers, &gc->missions[6].towers})
        for (GameObject* t : *towers)
          if (On(t) && t->transform.position().x < g.scene.RightEdge()) kill(t);
      for (int b = 0; b < 3; ++b) {
        if (!On(bosses[b])) {
          cameAt[b] = 0;
          continue;
        }
        if (cameAt[b] == 0) cameAt[b] = g.scene.time.tick;
        const bool due = g.scene.time.tick - cameAt[b] >= 300;
        const bool waitsForEscort = mission == 6 && bosses[b] == gc->bigBoss;
        if (due && (!waitsForEscort || escortComing)) kill(bosses[b]);
      }
    }
    ASSERT_TRUE(gc->won);
    EXPECT_EQ(g.prefs.GetInt(LevelKey(CC::KILL_ALL_ENEMY_MEDAL, mission), 0), 1)
        << "killed " << gc->enemiesKilled << " of " << gc->enemyAmount;
  }
}

// ---- one theme at a time

int ThemesPlaying(const SoundManager& s) {
  return s.menuTheme.isPlaying() + s.mapTheme.isPlaying() + s.gameplayTheme.isPlaying();
}

// Walks the screens with a player's taps, checking after every tick that no two themes play.
struct Walk {
  Game& g;
  std::string last = "the start";  // the last tap, to say where two themes met
  bool clash = false;
  explicit Walk(Game& game) : g(game) {}
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      g.scene.Tick();
      if (ThemesPlaying(*g.sound) > 1 && !clash) {
        clash = true;
        ADD_FAILURE() << "two themes play after " << last;
      }
    }
  }
  void Tap(const std::string& path) {
    last = path;
    clash = false;
    ASSERT_TRUE(g.Tap(path)) << path;
    Ticks(48);
  }
  // Which theme plays now (the one allowed): "menu", "map", "gameplay" or "".
  std::string Theme() const {
    const SoundManager& s = *g.sound;
    if (s.menuTheme.isPlaying()) return "menu";
    if (s.mapTheme.isPlaying()) return "map";
    if (s.gameplayTheme.isPlaying()) return "gameplay";
    return "";
  }
  // Starts the mission in view with a touch and lets the helicopter be shot down.
  void FlyAndFall() {
    g.PressTouch();
    g.ReleaseTouch();
    Ticks(30);
    EXPECT_EQ(Theme(), "gameplay");
    g.player->HP = 1;
    for (int i = 0; i < 60 * 120 && !(On(g.ui->overScreen) && !On(g.ui->fadeScreen)); ++i) Ticks(1);
    ASSERT_TRUE(On(g.ui->overScreen));
  }
};

TEST(SceneRules, OneThemeAtATimeOnEveryScreenChange) {
  HeadlessGame h(9);
  Game& g = *h.game;
  g.Start();
  Walk w(g);
  w.Ticks(30);
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Home/Options");
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Options/MusicBox");
  EXPECT_EQ(w.Theme(), "") << "music off";
  w.Tap("Options/MusicBox");
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Options/Back");
  EXPECT_EQ(w.Theme(), "menu");

  // The tutorial from the home screen on a first run, skipped to the map.
  w.Tap("Home/Tutorial");
  EXPECT_EQ(w.Theme(), "menu");
  for (int page = 0; page < 3; ++page) w.Tap("Tutorials/Page" + std::to_string(page));
  w.Tap("Tutorials/Page3/Skip");
  EXPECT_EQ(w.Theme(), "map");
  w.Tap("Map/Home");
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Home/TapToStart");
  EXPECT_EQ(w.Theme(), "map");
  w.Tap("Map/Play");
  EXPECT_EQ(w.Theme(), "map");
  w.Tap("Hangar/Back");
  EXPECT_EQ(w.Theme(), "map");

  // A mission left from the pause menu, and one lost, back to the map from the results.
  w.Tap("Map/Play");
  w.Tap("Hangar/Done");
  EXPECT_EQ(w.Theme(), "") << "silence until the first touch";
  g.PressTouch();
  g.ReleaseTouch();
  w.Ticks(30);
  EXPECT_EQ(w.Theme(), "gameplay");
  g.HandleKey({Key::Escape, true});
  w.Ticks(10);
  w.Tap("InGame/PauseMenu/Leave");
  EXPECT_EQ(w.Theme(), "map");
  w.Tap("Map/Play");
  w.Tap("Hangar/Done");
  w.FlyAndFall();
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Results/MissionPanel/Continue");
  EXPECT_EQ(w.Theme(), "map");

  // The tutorial again from the home screen, read to its end: back home, to the menu theme.
  w.Tap("Map/Home");
  w.Tap("Home/Tutorial");
  for (int page = 0; page < 3; ++page) w.Tap("Tutorials/Page" + std::to_string(page));
  w.Tap("Tutorials/Page3/Continue");
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Home/TapToStart");
  EXPECT_EQ(w.Theme(), "map");
}

TEST(SceneRules, OneThemeAtATimeThroughTheFirstRunsTraining) {
  HeadlessGame h(10);
  Game& g = *h.game;
  g.Start();
  Walk w(g);
  w.Ticks(30);
  w.Tap("Home/TapToStart");
  EXPECT_EQ(w.Theme(), "menu");
  for (int page = 0; page < 3; ++page) w.Tap("Tutorials/Page" + std::to_string(page));
  w.Tap("Tutorials/Page3/StartTraining");
  EXPECT_EQ(w.Theme(), "");
  w.FlyAndFall();
  EXPECT_EQ(w.Theme(), "menu");
  w.Tap("Results/TrainingPanel/Ok");
  EXPECT_EQ(w.Theme(), "map");
}

}  // namespace

// Ground vehicles drive on the road, in every scenery they come in: the bottom of the car's
// picture lies on the road's top, wherever the pool member was made.
TEST(SceneRules, VehiclesStandOnTheRoad) {
  for (int n : {4, 5, 6}) {
    SCOPED_TRACE("mission " + std::to_string(n));
    HeadlessGame h(9);
    Game& g = *h.game;
    TakeOff(g, n);
    g.gc->CreateNewEnemy(g.gc->enemyPrefabVehicle, g.gc->enemyHolderVehicle,
                         g.gc->enemyListVehicle);  // a second, made later
    ASSERT_GE(g.gc->enemyListVehicle.size(), 2u);
    for (GameObject* car : g.gc->enemyListVehicle) {
      car->SetActive(true);
      g.scene.RunTicks(30);
      const auto* r = car->GetComponent<SpriteRenderer>();
      ASSERT_NE(r, nullptr);
      const Bounds b = r->bounds();
      EXPECT_NEAR(b.center.y - b.size.y * 0.5f, tuning::GROUND_TOP, 0.35f) << car->name;
    }
  }
}

// A hit flashes the helicopter, every layer of it, for a moment; with few hit points left the
// bar's fill turns red and pulses, and with the hit points back it is plain again.
TEST(SceneRules, HitsFlashTheHelicopterAndLowHitPointsWarn) {
  HeadlessGame h(4);
  Game& g = *h.game;
  TakeOff(g, 1);
  g.PressTouch();
  g.scene.RunTicks(2);
  PlayerController* p = g.player;
  const auto* hull = p->hull->GetComponent<SpriteRenderer>();
  const auto* frame = p->helicopter1->GetComponent<SpriteRenderer>();
  ASSERT_EQ(hull->color.g, 1.0f);
  GameObject* shot = g.scene.CreateObject("Shot");
  shot->tag = CC::ENEMY_BULLET_TAG;
  p->OnTriggerEnter2D(*shot->AddComponent<BoxCollider2D>());
  EXPECT_LT(hull->color.g, 0.5f);
  EXPECT_LT(frame->color.g, 0.5f);
  EXPECT_EQ(h.services.rumbles, 1) << "a controller rumbles";
  g.scene.RunTicks(12);
  EXPECT_EQ(hull->color.g, 1.0f);
  EXPECT_EQ(frame->color.g, 1.0f);

  const auto* fill = g.ui->hpBar->GetComponent<Image>();
  ASSERT_NE(fill, nullptr);
  const eng::Sprite* green = fill->sprite;
  EXPECT_EQ(fill->color.g, 1.0f) << "nearly full: no warning";
  p->HP = p->originalHP / 5;
  float lowest = 1, highest = 0;
  for (int i = 0; i < 30; ++i) {  // half a second: a pulse and a half
    g.scene.Tick();
    lowest = std::min(lowest, fill->color.g);
    highest = std::max(highest, fill->color.g);
  }
  EXPECT_NE(fill->sprite, green) << "the red fill";
  EXPECT_NE(fill->sprite, nullptr);
  EXPECT_GT(highest - lowest, 0.2f) << "pulsing";
  p->HP = p->originalHP;
  g.scene.Tick();
  EXPECT_EQ(fill->sprite, green);
  EXPECT_EQ(fill->color.g, 1.0f);
}
