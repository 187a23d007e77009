/*
 * Builds a complete menu scene in memory before each test and hands the tests the pointers they
 * need to drive and inspect it. SetUp connects clock, sound, preferences and services, lets a
 * derived class seed saved progress, then creates the objects and wires their fields before a
 * first tick starts them. A test then calls a menu operation, runs the overlay's fade if the
 * operation asked for one, and compares active flags, label texts, saved values and recorded
 * sounds. Everything hangs on one scene, so within a test each step sees what the step before it
 * left behind.
 */
#pragma once
// A small menu scene: every screen of UIManager as a plain object, a fade overlay whose
// animation calls FadeScreen half way through, a game controller and a helicopter that skip
// their own start-up (no pools, no guns), the sound bank with its 21 sources on headless audio,
// and a memory-only preferences store. Fixed 1/60 s ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enemies/EnemyHandler.h"
#include "engine/Engine.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "player/DronesManager.h"
#include "player/PlayerController.h"
#include "scenery/EventScript.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

// The controller and the helicopter keep their registration but none of their own start-up:
// the menus only need their fields and the operations they call.
class QuietController : public GameController {
 public:
  void Start() override {}
};
class QuietPlayer : public PlayerController {
 public:
  void Start() override {}
  // With no per-tick update, values a test plants on the helicopter, such as HP at -7, stay until
  // a menu operation changes them.
  void Update() override {}
};
class QuietDrone : public DronesManager {
 public:
  void Start() override {}
  void Update() override {}
};

// Records what the game asks of the machine.
class RecordingServices : public eng::Services {
 public:
  std::vector<std::string> urls;
  int quits = 0;
  bool opens = true;  // whether a browser takes the address
  bool OpenURL(const std::string& url) override {
    // The address is kept even when opens is false, so a test can tell a page the browser did not
    // take from an address that was never passed on.
    urls.push_back(url);
    return opens;
  }
  void Quit() override { ++quits; }
};

// GoogleTest creates a new fixture object for each test, so no saved value or screen carries over
// between tests. Cases looped inside one test do share the scene and must reset what they check.
class MenuFixture : public ::testing::Test {
 protected:
  // Markers stand for missions 1 to 6, so entry k of levelAnim belongs to mission k + 1.
  static constexpr int MARKERS = 6;
  static constexpr int PAGES = 3;
  static constexpr int LIMIT = 10;  // armour, gun and drones limits of the helicopter

  void SetUp() override {
    // Sound runs on unscaled time, so clips keep advancing while a pause holds timeScale at 0.
    audio.SetClock([this] { return scene.time.unscaledTime; });
    scene.audio = &audio;
    scene.prefs = &prefs;
    scene.services = &services;
    // Must come before the build and the first tick, because the menus read the preferences when
    // they start.
    Seed(prefs);

    // Between BeginBuild and EndBuild the builders can assign fields in several steps; no
    // component registers itself while its fields are still half filled.
    scene.BeginBuild();
    BuildController();
    BuildPlayer();
    BuildSoundBank();
    BuildScreens();
    scene.EndBuild();   // the controller, the helicopter, the bank and the menus register themselves
    scene.RunTicks(1);  // first runs: the menus start, the bank starts the menu theme
    // Drops the sounds recorded during start-up, such as the menu theme, so that a test's counts
    // begin at zero.
    audio.Clear();
  }

  // Saved progress present before the scene starts.
  virtual void Seed(eng::Preferences&) {}

  // ---- helpers

  // Lets the overlay's own animation reach its event; returns the ticks it took, -1 if the
  // overlay never switched itself off.
  int RunFade(int limit = 120) {
    // The overlay is checked before each tick: one that is already off gives 0, and one that goes
    // off during the fifth tick gives 5. The default limit of 120 ticks is two seconds, four times
    // the length of the overlay's clip.
    for (int i = 1; i <= limit; ++i) {
      if (!ui->fadeScreen->activeSelf()) return i - 1;
      scene.Tick();
    }
    // The last tick has not been checked yet, so an overlay that went off during it still counts
    // as a success and returns limit.
    return ui->fadeScreen->activeSelf() ? -1 : limit;
  }

  int Plays(const std::string& clip) const { return audio.Plays(clip); }
  int Stops(const std::string& clip) const { return audio.Stops(clip); }
  bool Playing(const std::string& clip) const { return audio.Playing(clip); }
  // A null object counts as not active, so a field that was never wired fails an expectation
  // instead of crashing the test.
  bool Active(const eng::GameObject* o) const { return o && o->activeSelf(); }

  // Passing -1 as the default lets a test tell a key that was never saved from one saved as 0.
  int GetInt(const char* key, int def) const { return prefs.GetInt(key, def); }
  float GetFloat(const char* key, float def) const { return prefs.GetFloat(key, def); }

  const eng::Sprite* MakeSprite(const std::string& name, float w, float h) {
    auto s = std::make_unique<eng::Sprite>();
    s->name = name;
    s->width = w;
    s->height = h;
    // The vector owns the sprites. Each lives in its own heap allocation, so pointers given out
    // earlier stay valid when the vector grows.
    sprites.push_back(std::move(s));
    return sprites.back().get();
  }

  eng::GameObject* Obj(const std::string& name, eng::GameObject* parent = nullptr, bool active = true) {
    eng::GameObject* o = scene.CreateObject(name, parent);
    o->SetActive(active);
    return o;
  }
  eng::Text* Label(const std::string& name, eng::GameObject* parent, const std::string& text = "-") {
    auto* t = Obj(name, parent)->AddComponent<eng::Text>();
    t->text = text;
    return t;
  }
  eng::Image* Picture(const std::string& name, eng::GameObject* parent, const eng::Sprite* spr) {
    eng::GameObject* o = Obj(name, parent);
    // No sprite of the fixture measures 1 by 1, so a screen that swaps the picture but forgets to
    // resize it shows up in a size check.
    o->AddComponent<eng::RectTransform>()->size = {1, 1};
    auto* img = o->AddComponent<eng::Image>();
    img->sprite = spr;
    return img;
  }

  // ---- the scene

  eng::Preferences prefs;                 // memory only
  // A whole number of minutes (30,000,000). The last supply drop is saved in minutes, so a drop
  // taken at this moment loses no seconds to rounding and its countdown starts at exactly
  // 24:00:00.
  std::int64_t clockNow = 1'800'000'000;  // the local clock the menus read, seconds since 1970
  eng::HeadlessAudio audio;
  RecordingServices services;
  // Declared after prefs, audio and services because it holds their addresses: members are
  // destroyed in reverse order, so the scene goes before them.
  eng::Scene scene{4242};
  std::vector<std::unique_ptr<eng::Sprite>> sprites;
  std::vector<std::unique_ptr<eng::AudioClip>> clips;
  // The bank's engine sources by field name, so a test can set what is already playing
  // without going through the settings.
  std::map<std::string, eng::AudioSource*> raw;
  // A name missing from the bank throws std::out_of_range, so a typing error ends the test instead
  // of adding an empty entry.
  eng::AudioSource* Raw(const std::string& name) { return raw.at(name); }

  GameController* gc = nullptr;
  PlayerController* player = nullptr;
  SoundManager* sm = nullptr;
  UIManager* ui = nullptr;
  EventScript* fade = nullptr;
  eng::GameObject* pauseMenu = nullptr;
  eng::GameObject* popup = nullptr;

  const eng::Sprite* checkSpr = nullptr;
  const eng::Sprite* uncheckSpr = nullptr;
  const eng::Sprite* lockedSpr = nullptr;
  const eng::Sprite* unlockedSpr = nullptr;
  const eng::Sprite* emptySpr = nullptr;
  const eng::Sprite* upgradedSpr = nullptr;
  const eng::Sprite* killBossSpr = nullptr;
  const eng::Sprite* rescueSpr = nullptr;
  const eng::Sprite* killAllSpr = nullptr;
  const eng::Sprite* starSpr = nullptr;

 private:
  void BuildController() {
    eng::GameObject* o = Obj("GameController");
    gc = o->AddComponent<QuietController>();
    eng::GameObject* bosses = Obj("Bosses");
    gc->bigBoss = Obj("Big Boss", bosses, false);
    gc->bigBoss->AddComponent<EnemyHandler>()->kind = EnemyKind::BigBoss;
    gc->normalBoss = Obj("Boss", bosses, false);
    gc->normalBoss2 = Obj("Boss", bosses, false);
    gc->parachutist = Obj("Parachutist", nullptr, false);
    // The loop starts at 1 because mission 0, the training, gets no scenery here.
    for (int i = 1; i < MISSION_COUNT; ++i)
      gc->missions[i].scenery = Obj("Scenery" + std::to_string(i), nullptr, false);
    eng::MeshRenderer** grounds[] = {&gc->missions[1].groundMesh, &gc->missions[2].groundMesh,
                                     &gc->missions[3].groundMesh, &gc->missions[4].groundMesh};
    // The ground meshes of missions 1 to 4 all hang under the scenery of mission 1, which the loop
    // above must have created first.
    for (auto** m : grounds) *m = Obj("Ground", gc->missions[1].scenery)->AddComponent<eng::MeshRenderer>();
    eng::MeshRenderer** fronts[] = {&gc->missions[1].foreMesh, &gc->missions[2].foreMesh, &gc->missions[3].foreMesh,
                                    &gc->missions[4].foreMesh, &gc->missions[5].foreMesh};
    for (auto** m : fronts) *m = Obj("Foreground", gc->missions[1].scenery)->AddComponent<eng::MeshRenderer>();
  }

  void BuildPlayer() {
    eng::GameObject* o = Obj("Helicopter");
    o->tag = GameConstants::PLAYER_TAG;
    auto* body = o->AddComponent<eng::Rigidbody2D>();
    // Without gravity the body does not fall while a test runs its ticks.
    body->gravityScale = 0;
    player = o->AddComponent<QuietPlayer>();
    player->rigid2D = body;
    player->maxUpgradedArmorLvl = LIMIT;
    player->maxUpgradedGunLvl = LIMIT;
    player->maxUpgradedDronesLvl = LIMIT;
    player->hull = Obj("Body", o);
    player->helicopter1 = Obj("Airframe1", o, false);
    player->helicopter2 = Obj("Airframe2", o, false);
    player->helicopter3 = Obj("Airframe3", o, false);
    player->upgradedMainGun = Obj("MainGun", o, false);
    player->normalSideGun = Obj("SideGun", o, false);
    player->upgradedSideGun = Obj("SideGun2", o, false);
    player->notifyRescued = Obj("Rescued", nullptr, false);
    // These are the addresses of the player's two fields, so the loop below stores each new drone
    // directly in the player. The drones are root objects; only their anchors are children of the
    // helicopter.
    DronesManager** drones[] = {&player->drones1, &player->drones2};
    for (auto** d : drones) {
      eng::GameObject* dob = Obj("Drone", nullptr, false);
      dob->tag = GameConstants::DRONES_TAG;
      *d = dob->AddComponent<QuietDrone>();
      (*d)->targetPosition = Obj("DroneAnchor", o);
    }
  }

  void BuildSoundBank() {
    eng::GameObject* o = Obj("SoundManager");
    sm = o->AddComponent<SoundManager>();
    struct Named {
      const char* name;
      SoundSource* src;
      bool music;
      bool loop;
    };
    // Each name serves three times: as the object's name, as the clip name the sound counts go by,
    // and as the key for Raw. It has to match the field beside it, or a test would listen to the
    // wrong source.
    const Named bank[] = {
        {"menuTheme", &sm->menuTheme, true, true},
        {"mapTheme", &sm->mapTheme, true, true},
        {"click", &sm->click, false, false},
        {"gameplayTheme", &sm->gameplayTheme, true, true},
        {"playerExplode", &sm->playerExplode, false, false},
        {"chopGoingLoop", &sm->chopGoingLoop, false, true},
        {"enemyShootSinger", &sm->enemyShootSinger, false, false},
        {"enemyShootSpread", &sm->enemyShootSpread, false, false},
        {"enemyShootRocket", &sm->enemyShootRocket, false, false},
        {"rescue", &sm->rescue, false, false},
        {"getCoin", &sm->getCoin, false, false},
        {"explodeTower", &sm->explodeTower, false, false},
        {"enemySmallExplode", &sm->enemySmallExplode, false, false},
        {"enemyMediumExplode", &sm->enemyMediumExplode, false, false},
        {"shootHitEnemy", &sm->shootHitEnemy, false, false},
        {"victory", &sm->victory, false, false},
        {"levelMapSelect", &sm->levelMapSelect, false, false},
        {"needToUnlock", &sm->needToUnlock, false, false},
        {"nextStep", &sm->nextStep, false, false},
        {"hangarUpdate", &sm->hangarUpdate, false, false},
        {"takeDamage", &sm->takeDamage, false, false},
    };
    for (const Named& n : bank) {
      auto clip = std::make_unique<eng::AudioClip>();
      clip->name = n.name;
      // Much longer than the two seconds RunFade allows, so a clip does not run out by itself
      // during a fade.
      clip->length = 30;
      auto* source = Obj(n.name, o)->AddComponent<eng::AudioSource>();
      // Has to happen before the clip moves into the vector below, since the moved-from pointer
      // would be null.
      source->clip = clip.get();
      source->loop = n.loop;
      clips.push_back(std::move(clip));
      n.src->source = source;
      raw[n.name] = source;
      // True for the three themes only. The rotor loops too but is an effect: the tests expect it
      // to follow the SOUND setting, not MUSIC.
      n.src->isMusic = n.music;
    }
  }

  void BuildScreens() {
    // The sizes differ from sprite to sprite, so the size of a picture alone tells which sprite it
    // was fitted to.
    checkSpr = MakeSprite("check", 40, 40);
    uncheckSpr = MakeSprite("uncheck", 41, 41);
    lockedSpr = MakeSprite("locked", 50, 50);
    unlockedSpr = MakeSprite("unlocked", 51, 51);
    emptySpr = MakeSprite("empty", 20, 30);
    upgradedSpr = MakeSprite("upgraded", 22, 33);
    killBossSpr = MakeSprite("killBoss", 70, 71);
    rescueSpr = MakeSprite("rescue", 72, 73);
    killAllSpr = MakeSprite("killAll", 74, 75);
    starSpr = MakeSprite("star", 60, 61);

    eng::GameObject* o = Obj("UIManager");
    ui = o->AddComponent<UIManager>();
    ui->checkSpr = checkSpr;
    ui->uncheckSpr = uncheckSpr;
    ui->unlockedLevel = unlockedSpr;
    ui->emptySpr = emptySpr;
    ui->upgradedSpr = upgradedSpr;
    ui->killBossSpr = killBossSpr;
    ui->rescueSpr = rescueSpr;
    ui->killAllSpr = killAllSpr;
    ui->starSpr = starSpr;

    // The overlay: covered half way through its half second, then FadeScreen.
    ui->fadeScreen = Obj("Fade", o, false);
    fade = ui->fadeScreen->AddComponent<EventScript>();
    auto* fadeAnim = ui->fadeScreen->AddComponent<eng::Animation>();
    auto clip = std::make_shared<eng::AnimationClip>();
    clip->name = "fade";
    clip->length = 0.5f;
    // At 1/60 s a tick the event comes after about 15 ticks, halfway through. It is bound by name
    // only, so renaming the method on EventScript would break the fade without a compile error.
    clip->events.push_back({0.25f, "FadeScreen"});
    fadeAnim->clips.push_back(clip);

    ui->homeScreen = Obj("Home", o);
    ui->ExitPanel = Obj("ExitPanel", o, false);
    ui->privacyPolicyScreen = Obj("Privacy", o);
    ui->popupCoin = Obj("PopupCoin", o, false);
    ui->popupDiamond = Obj("PopupDiamond", o, false);
    ui->supplyDropOpen = Obj("OpenDrop", ui->popupDiamond);
    ui->supplyDropCountdown = Label("DropCountdown", ui->popupDiamond);
    // Reads clockNow at every call, so a test moves the menus' time by assigning that field.
    ui->localClock = [this] { return clockNow; };
    popup = ui->popupCoin;

    ui->tutorialsScreen = Obj("Tutorials", o, false);
    for (int i = 0; i < PAGES; ++i)
      ui->tutorials.push_back(Obj("Page" + std::to_string(i), ui->tutorialsScreen, false));

    ui->optionsScreen = Obj("Options", o, false);
    // The boxes start without a picture, so a check or uncheck sprite found later must have been
    // set by the menus.
    ui->musicCheckBox = Picture("MusicBox", ui->optionsScreen, nullptr);
    ui->soundCheckBox = Picture("SoundBox", ui->optionsScreen, nullptr);
    ui->shakeCheckBox = Picture("ShakeBox", ui->optionsScreen, nullptr);

    ui->mapScreen = Obj("Map", o, false);
    ui->totalCoinInMap = Label("MapCoins", ui->mapScreen);
    ui->totalDiamondInMap = Label("MapDiamonds", ui->mapScreen);
    ui->missionName = Label("MissionName", ui->mapScreen);
    ui->unlockNotify = Obj("UnlockNotice", ui->mapScreen, false);
    ui->lvlNeedUnlock = Label("NeedUnlock", ui->unlockNotify);
    auto pulse = std::make_shared<eng::AnimationClip>();
    pulse->name = "pulse";
    pulse->length = 1;
    pulse->loop = true;
    // Grows to 1.2 at half a second and ends at the scale it began with, so the loop has no jump.
    pulse->scaleX = {{0, 1}, {0.5f, 1.2f}, {1, 1}};
    for (int i = 0; i < MARKERS; ++i) {
      eng::Image* img = Picture("Marker" + std::to_string(i + 1), ui->mapScreen, lockedSpr);
      auto* anim = img->gameObject->AddComponent<eng::Animation>();
      // A marker must not pulse by itself: the tests take isPlaying as the sign that its mission
      // is the selected one.
      anim->playAutomatically = false;
      anim->clips.push_back(pulse);
      ui->levelAnim.push_back(anim);
    }

    ui->hangar = Obj("Hangar", o, false);
    ui->totalCoinInHangar = Label("HangarCoins", ui->hangar);
    ui->totalDiamondInHangar = Label("HangarDiamonds", ui->hangar);
    ui->armorPriceTxt = Label("ArmorPrice", ui->hangar);
    ui->mainGunPriceTxt = Label("GunPrice", ui->hangar);
    ui->dronesPriceTxt = Label("DronesPrice", ui->hangar);
    // Armour and gun start at level 1, so the limit of 10 is reached in nine steps. Drones start
    // at level 0 and need ten, which is why their trail below is one image longer.
    for (int i = 0; i < LIMIT - 1; ++i) ui->armorTrail.push_back(Picture("ArmorStep", ui->hangar, emptySpr));
    for (int i = 0; i < LIMIT - 1; ++i) ui->mainGunTrail.push_back(Picture("GunStep", ui->hangar, emptySpr));
    for (int i = 0; i < LIMIT; ++i) ui->dronesTrail.push_back(Picture("DroneStep", ui->hangar, emptySpr));
    ui->hangarAirframe1 = Obj("PreviewAirframe1", ui->hangar, false);
    ui->hangarAirframe2 = Obj("PreviewAirframe2", ui->hangar, false);
    ui->hangarAirframe3 = Obj("PreviewAirframe3", ui->hangar, false);
    ui->mainGun = Obj("PreviewMainGun", ui->hangar, false);
    ui->normalSideGun = Obj("PreviewSideGun", ui->hangar, false);
    ui->upgradedSideGun = Obj("PreviewSideGun2", ui->hangar, false);
    ui->drones1 = Obj("PreviewDrone1", ui->hangar, false);
    ui->drones2 = Obj("PreviewDrone2", ui->hangar, false);

    ui->inGame = Obj("InGame", o, false);
    ui->victory = Obj("Victory", ui->inGame, false);
    ui->hpBar = Obj("HpBar", ui->inGame);
    ui->rescueText = Label("Rescue", ui->inGame, "0/5");
    // Score and coins start with leftovers of an earlier run, so a reset to "0" can be seen.
    ui->scoreText = Label("Score", ui->inGame, "120");
    ui->coinText = Label("Coins", ui->inGame, "35");
    // UIManager has no field for this menu here; tests pass it to Pause, Resume and ExitMission.
    pauseMenu = Obj("PauseMenu", o, false);

    ui->overScreen = Obj("Over", o, false);
    ui->totalCoinInOver = Label("OverCoins", ui->overScreen);
    ui->totalDiamondInOver = Label("OverDiamonds", ui->overScreen);
    // Both result panels start off, and the headline further down hangs on the over screen itself,
    // so it does not depend on which panel is shown.
    ui->notifyLevel_0 = Obj("TrainingPanel", ui->overScreen, false);
    ui->notifyNormalLevel = Obj("MissionPanel", ui->overScreen, false);
    ui->killBossMedal = Picture("KillBossMedal", ui->notifyNormalLevel, nullptr);
    ui->rescueMedal = Picture("RescueMedal", ui->notifyNormalLevel, nullptr);
    ui->killAllMedal = Picture("KillAllMedal", ui->notifyNormalLevel, nullptr);
    ui->missionResult = Label("Headline", ui->overScreen);
    ui->enemyKillBonus = Label("EnemyBonus", ui->notifyNormalLevel);
    ui->bossBonus = Label("BossBonus", ui->notifyNormalLevel);
    ui->rescueBonus = Label("RescueBonus", ui->notifyNormalLevel);
    ui->score = Label("MissionScore", ui->notifyNormalLevel);
    ui->bestScore = Label("BestScore", ui->notifyNormalLevel);
    ui->rewardLine = Label("Reward", ui->notifyNormalLevel);
  }
};
