#pragma once
// A small but complete mission scene for the game controller's tests: the controller with three
// enemy templates, coin and effect templates, bosses, parachutist, set pieces of all missions and
// seven scenery objects; a menu controller with the in-game labels; a sound bank on a headless
// mixer; and a stand-in helicopter. Everything the wave scripts put into play carries a Probe,
// which notes each activation and, when given a life, switches itself off again, so the tests
// see the script's timeline without depending on how real enemies fly or fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "player/DronesManager.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

namespace gamefix {

struct Activation {
  std::string name;
  int enemyAmount;  // the controller's count at the moment of activation
  uint64_t tick;
};

class Probe : public eng::Behaviour {
 public:
  static inline std::vector<Activation>* sink = nullptr;
  int life = -1;  // frames in play before switching off; -1: stays until the test says
  int age = 0;
  int activations = 0;
  void OnEnable() override {
    ++activations;
    age = 0;
    if (sink) {
      int amount = GameController::Of(scene()) ? GameController::Of(scene())->enemyAmount : -1;
      sink->push_back({gameObject->name, amount, scene().time.tick});
    }
  }
  void Update() override {
    if (life >= 0 && ++age >= life) gameObject->SetActive(false);
  }
};

// The menu controller without its screen flow (which belongs to the menus' own tests).
class TestUI : public UIManager {
 public:
  void Start() override {}
};

// The helicopter, reduced to what the controller touches: a "Shoot" routine that counts its
// shots, a body, the side gun and two drones.
class TestHeli : public PlayerController {
 public:
  int shots = 0;
  void Start() override {}
  void Update() override {}
  void OnTriggerEnter2D(eng::Collider2D&) override {}

 protected:
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override {
    if (name == "Shoot") return Fire();
    return std::nullopt;
  }

 private:
  eng::Routine Fire() {
    for (;;) {
      ++shots;
      co_await eng::NextFrame();
    }
  }
};

inline constexpr float MAIN = 0.25f;  // every mission's main interval: 15 frames
inline constexpr float SIDE = 0.5f;   // every other interval: 30 frames

class GameScene {
 public:
  eng::Scene scene{7};
  eng::HeadlessAudio audio;
  eng::Preferences prefs;
  std::vector<Activation> log;

  // Frames an enemy clone stays in play; -1 keeps it until the test frees it. Read when cloned.
  int enemyLife = 1;

  eng::Template t1, t2, t3, coin, explosion, effectCoin;
  GameController* gc = nullptr;
  TestUI* ui = nullptr;
  SoundManager* bank = nullptr;
  TestHeli* heli = nullptr;
  eng::GameObject* gcObject = nullptr;

  // `stored` fills the saved progress before anything first runs.
  explicit GameScene(int life = 1, const std::function<void(eng::Preferences&)>& stored = nullptr) : enemyLife(life) {
    Probe::sink = &log;
    scene.audio = &audio;
    scene.prefs = &prefs;
    if (stored) stored(prefs);
    audio.SetClock([this] { return scene.time.unscaledTime; });
    t1 = EnemyTemplate("T1");
    t2 = EnemyTemplate("T2");
    t3 = EnemyTemplate("T3");
    coin = StuffTemplate("coin");
    explosion = StuffTemplate("explosion");
    effectCoin = StuffTemplate("effectCoin");

    scene.BeginBuild();
    BuildController();
    BuildMenus();
    BuildBank();
    BuildHeli();
    scene.EndBuild();
    scene.RunTicks(1);  // first run: the pools are built, the menu theme starts
    log.clear();
  }
  ~GameScene() {
    if (Probe::sink == &log) Probe::sink = nullptr;
  }
  GameScene(const GameScene&) = delete;
  GameScene& operator=(const GameScene&) = delete;

  // Runs frames until `done` holds (checked after each frame); false if it never did.
  template <class Pred>
  bool RunUntil(Pred done, int maxTicks = 20000) {
    for (int i = 0; i < maxTicks; ++i) {
      scene.Tick();
      if (done()) return true;
    }
    return false;
  }
  bool RunUntilActivated(const std::string& name, int maxTicks = 20000) {
    size_t seen = log.size();
    return RunUntil(
        [&] {
          for (; seen < log.size(); ++seen)
            if (log[seen].name == name) return true;
          return false;
        },
        maxTicks);
  }
  int Activations(const std::string& name) const {
    int n = 0;
    for (auto& a : log) n += a.name == name;
    return n;
  }
  static int ActiveCount(const std::vector<eng::GameObject*>& list) {
    int n = 0;
    for (auto* o : list) n += o->activeSelf();
    return n;
  }
  void Start(int mission) {
    gc->mapLevel = mission;
    gc->StartLevel();
  }

  eng::GameObject* Piece(const std::string& name, eng::GameObject* parent, int life, const char* tag = "Untagged") {
    eng::GameObject* o = scene.CreateObject(name, parent);
    o->tag = tag;
    o->AddComponent<Probe>()->life = life;
    o->SetActive(false);
    return o;
  }

 private:
  eng::Template EnemyTemplate(const std::string& name) {
    eng::Template t;
    t.name = name;
    t.position = {12, 0, 0};
    t.build = [this, name](eng::Scene& s) {
      eng::GameObject* o = s.CreateObject(name);
      o->tag = GameConstants::ENEMY_TAG;
      o->AddComponent<Probe>()->life = enemyLife;
      return o;
    };
    return t;
  }
  static eng::Template StuffTemplate(const std::string& name) {
    eng::Template t;
    t.name = name;
    t.build = [name](eng::Scene& s) {
      eng::GameObject* o = s.CreateObject(name);
      o->AddComponent<Probe>();
      return o;
    };
    return t;
  }

  std::vector<eng::GameObject*> Pieces(const std::string& prefix, int n, eng::GameObject* parent, int life,
                                       const char* tag = "Untagged") {
    std::vector<eng::GameObject*> out;
    for (int i = 0; i < n; ++i) out.push_back(Piece(prefix + std::to_string(i), parent, life, tag));
    return out;
  }

  void BuildController() {
    gcObject = scene.CreateObject("GameController");
    gc = gcObject->AddComponent<GameController>();
    gc->enemyPrefabHeli = &t1;
    gc->enemyHolderHeli = scene.CreateObject("holderHeli");
    gc->enemyPrefabJet = &t2;
    gc->enemyHolderJet = scene.CreateObject("holderJet");
    gc->enemyPrefabVehicle = &t3;
    gc->enemyHolderVehicle = scene.CreateObject("holderVehicle");
    gc->coinPrefab = &coin;
    gc->coinHolder = scene.CreateObject("coinHolder");
    gc->explosionPrefab = &explosion;
    gc->explosionHolder = scene.CreateObject("explosionHolder");
    gc->effectCoinPrefab = &effectCoin;
    gc->effectCoinHolder = scene.CreateObject("effectCoinHolder");

    eng::GameObject* world = scene.CreateObject("world");
    gc->bigBoss = Piece("bigBoss", world, -1);
    gc->bigBoss->name = "Big Boss";
    gc->normalBoss = Piece("normalBoss", world, -1);
    gc->normalBoss2 = Piece("normalBoss2", world, -1);
    gc->parachutist = Piece("para", world, 1, GameConstants::PARACHUTIST_TAG);
    for (int i = 1; i < MISSION_COUNT; ++i) gc->missions[i].scenery = Piece("map" + std::to_string(i - 1), world, -1);

    gc->missions[1].bonusStrips = Pieces("coin1_", 3, world, 1, GameConstants::BONUS_TAG);
    gc->missions[2].bonusStrips = Pieces("coin2_", 4, world, 1, GameConstants::BONUS_TAG);
    gc->missions[3].bonusStrips = Pieces("coin3_", 3, world, 1, GameConstants::BONUS_TAG);
    gc->missions[4].bonusStrips = Pieces("coin4_", 2, world, 1, GameConstants::BONUS_TAG);
    gc->missions[5].bonusStrips = Pieces("coin5_", 2, world, 1, GameConstants::BONUS_TAG);
    gc->missions[6].bonusStrips = Pieces("coin6_", 2, world, 1, GameConstants::BONUS_TAG);
    gc->missions[1].obstacles = Pieces("obst1_", 2, world, 1, GameConstants::OBSTACLE_TAG);
    gc->missions[2].obstacles = Pieces("obst2_", 2, world, 1, GameConstants::OBSTACLE_TAG);
    gc->missions[3].obstacles = Pieces("obst3_", 2, world, 1, GameConstants::OBSTACLE_TAG);
    gc->missions[4].obstacles = Pieces("obst4_", 2, world, 1, GameConstants::OBSTACLE_TAG);
    gc->missions[5].obstacles = Pieces("obst5_", 2, world, 1, GameConstants::OBSTACLE_TAG);
    gc->missions[6].obstacles = Pieces("obst6_", 2, world, 1, GameConstants::OBSTACLE_TAG);
    gc->missions[2].towers = Pieces("tower2_", 2, world, 1, GameConstants::BELVEDERE_TAG);
    gc->missions[3].towers = Pieces("tower3_", 2, world, 1, GameConstants::BELVEDERE_TAG);
    gc->missions[4].towers = Pieces("tower4_", 2, world, 1, GameConstants::BELVEDERE_TAG);
    gc->missions[5].towers = Pieces("tower5_", 2, world, 1, GameConstants::BELVEDERE_TAG);
    gc->missions[6].towers = Pieces("tower6_", 2, world, 1, GameConstants::BELVEDERE_TAG);

    for (MissionScene& m : gc->missions) {
      m.mainInterval = MAIN;
      m.burstInterval = SIDE;
    }
  }

  eng::Text* Label(const char* name, eng::GameObject* parent) {
    return scene.CreateObject(name, parent)->AddComponent<eng::Text>();
  }

  void BuildMenus() {
    eng::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    ui = canvas->AddComponent<TestUI>();
    ui->fadeScreen = scene.CreateObject("fade", canvas);
    ui->fadeScreen->SetActive(false);
    ui->victory = scene.CreateObject("victoryBanner", canvas);
    ui->victory->SetActive(false);
    ui->hpBar = scene.CreateObject("hpBar", canvas);
    ui->rescueText = Label("rescueText", canvas);
    ui->scoreText = Label("scoreText", canvas);
    ui->coinText = Label("coinText", canvas);
  }

  void BuildBank() {
    eng::GameObject* o = scene.CreateObject("SoundManager");
    bank = o->AddComponent<SoundManager>();
    struct Named {
      SoundSource* s;
      const char* name;
    };
    const Named all[] = {{&bank->menuTheme, "menuTheme"},
                         {&bank->mapTheme, "mapTheme"},
                         {&bank->click, "click"},
                         {&bank->gameplayTheme, "gameplayTheme"},
                         {&bank->playerExplode, "playerExplode"},
                         {&bank->chopGoingLoop, "chopGoingLoop"},
                         {&bank->victory, "victory"},
                         {&bank->takeDamage, "takeDamage"}};
    for (const Named& n : all) {
      clips.push_back(std::make_unique<eng::AudioClip>(eng::AudioClip{n.name, 2}));
      auto* src = scene.CreateObject(n.name, o)->AddComponent<eng::AudioSource>();
      src->clip = clips.back().get();
      src->loop = n.s->isMusic || n.s == &bank->chopGoingLoop;
      n.s->source = src;
    }
  }

  void BuildHeli() {
    eng::GameObject* o = scene.CreateObject("Helicopter");
    o->tag = GameConstants::PLAYER_TAG;
    heli = o->AddComponent<TestHeli>();
    heli->rigid2D = o->AddComponent<eng::Rigidbody2D>();
    heli->rigid2D->gravityScale = 0;
    heli->normalSideGun = scene.CreateObject("normalSideGun", o);
    heli->normalSideGun->SetActive(false);
    // Drones wait in an inactive dock, so switching them on wakes none of their own behaviour.
    eng::GameObject* dock = scene.CreateObject("dock");
    dock->SetActive(false);
    heli->drones1 = scene.CreateObject("drone1", dock)->AddComponent<DronesManager>();
    heli->drones2 = scene.CreateObject("drone2", dock)->AddComponent<DronesManager>();
    heli->drones1->gameObject->SetActive(false);
    heli->drones2->gameObject->SetActive(false);
  }

  std::vector<std::unique_ptr<eng::AudioClip>> clips;
};

// The phase-1 timeline of a wave script read back from the activation log: one map per cycle
// from a value of the enemy count to what came at that count (the main stream's own enemies
// excluded). Whatever follows the count that ends the cycle (phase 2, the boss) lands under it.
using CycleEvents = std::map<int, std::vector<std::string>>;
inline std::vector<CycleEvents> Replay(const std::vector<Activation>& log, const std::string& mainPool,
                                       int phaseLimit) {
  std::vector<CycleEvents> cycles(1);
  int count = 0;
  for (const Activation& a : log) {
    if (a.name == mainPool) {
      if (count == phaseLimit) {
        cycles.emplace_back();
        count = 0;
      }
      ++count;
    } else {
      cycles.back()[count].push_back(a.name);
    }
  }
  return cycles;
}

// The log up to and with its first entry of `name` (the whole log when there is none).
inline std::vector<Activation> LogUntil(const std::vector<Activation>& log, const std::string& name) {
  size_t end = 0;
  while (end < log.size() && log[end].name != name) ++end;
  return {log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(end + 1, log.size()))};
}

// Whether the name stands for something the scripts count into enemyAmount.
inline bool Counted(const std::string& name) {
  return name == "T1" || name == "T2" || name == "T3" || name.rfind("tower", 0) == 0 || name == "normalBoss" ||
         name == "normalBoss2" || name == "Big Boss";
}

// What came after the log's first entry of the last boss: its escort alone, main-stream enemies
// one escort interval apart (the first one interval after the boss), each counted; nothing at
// all in a mission whose last boss comes alone.
inline void ExpectOnlyEscortAfter(const std::vector<Activation>& log, const std::string& boss,
                                  const std::string& mainPool, int mission) {
  const size_t from = LogUntil(log, boss).size() - 1;
  ASSERT_LT(from, log.size());
  ASSERT_EQ(log[from].name, boss);
  const float pace = MISSIONS[static_cast<size_t>(mission)].escortPace;
  if (pace <= 0) {
    EXPECT_EQ(log.size(), from + 1) << "nothing more comes after the boss";
    return;
  }
  const auto gap = static_cast<int64_t>(std::lround(MAIN * pace * 60));
  EXPECT_GT(log.size(), from + 1) << "the escort comes";
  for (size_t i = from + 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].name, mainPool) << "entry " << i;
    EXPECT_NEAR(static_cast<int64_t>(log[i].tick - log[i - 1].tick), gap, 1) << "entry " << i;
    EXPECT_EQ(log[i].enemyAmount, log[i - 1].enemyAmount + (Counted(log[i - 1].name) ? 1 : 0)) << "entry " << i;
  }
}

}  // namespace gamefix
