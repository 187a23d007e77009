#pragma once
// Small scenes for the helicopter, its guns and drones (and, through EnemyFixture, the enemies):
// a camera at the origin (half-height 6, 16:9: left edge -32/3, right edge 32/3, bottom -6,
// top 6), fixed 1/60 s ticks, a seeded random, a memory-only preferences store, a headless
// sound device, and the three singletons the gameplay talks to. The controller, the sound
// bank and the display sit on switched-off objects, so they never run their own start-up
// (pools, menus, themes); the tests reach them through Of(scene) and flip their flags by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "enemies/BulletMoveScript.h"
#include "engine/Engine.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "player/DronesManager.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

class GameSceneFixture : public ::testing::Test {
 protected:
  static constexpr float DT = 1.0f / 60.0f;

  void SetUp() override {
    scene.audio = &audio;
    scene.prefs = &prefs;
    scene.BeginBuild();
    eng::GameObject* gcObject = scene.CreateObject("GameController");
    gcObject->SetActive(false);
    gc = gcObject->AddComponent<GameController>();
    // What its reset and its effects touch, so that they have something to work on.
    gc->bigBoss = scene.CreateObject("bigBossStandIn", gcObject);
    gc->normalBoss = scene.CreateObject("normalBossStandIn", gcObject);
    gc->normalBoss2 = scene.CreateObject("normalBoss2StandIn", gcObject);
    gc->explosionHolder = scene.CreateObject("explosions");
    gc->effectCoinHolder = scene.CreateObject("coinEffects");
    gc->coinHolder = scene.CreateObject("coins");
    gc->explosionPrefab = MakeTemplate("explosion", "Explosion", nullptr);
    gc->effectCoinPrefab = MakeTemplate("coinEffect", "Untagged", nullptr);
    gc->coinPrefab = MakeTemplate("bountyCoin", "Coin", nullptr);
    gc->mapLevel = 1;

    eng::GameObject* bank = scene.CreateObject("SoundManager");
    bank->SetActive(false);
    sounds = bank->AddComponent<SoundManager>();
    WireSources(bank);

    eng::GameObject* display = scene.CreateObject("UIManager");
    display->SetActive(false);
    ui = display->AddComponent<UIManager>();
    ui->hpBar = scene.CreateObject("hpBar", display);
    ui->fadeScreen = scene.CreateObject("fade", display);
    ui->fadeScreen->SetActive(false);
    ui->victory = scene.CreateObject("victoryBanner", display);
    ui->victory->SetActive(false);
    ui->scoreText = scene.CreateObject("score", display)->AddComponent<eng::Text>();
    ui->coinText = scene.CreateObject("coinLabel", display)->AddComponent<eng::Text>();
    ui->rescueText = scene.CreateObject("rescueLabel", display)->AddComponent<eng::Text>();
    scene.EndBuild();

    // Switched off, they never register themselves.
    GameController::Assign(scene, gc);
    SoundManager::Assign(scene, sounds);
    UIManager::Assign(scene, ui);
  }

  // Every source of the bank plays a clip named after its field.
  void WireSources(eng::GameObject* bank) {
    struct Entry {
      SoundSource SoundManager::*field;
      const char* name;
      bool music;
    };
    const Entry entries[] = {
        {&SoundManager::menuTheme, "menuTheme", true},
        {&SoundManager::mapTheme, "mapTheme", true},
        {&SoundManager::click, "click", false},
        {&SoundManager::gameplayTheme, "gameplayTheme", true},
        {&SoundManager::playerExplode, "playerExplode", false},
        {&SoundManager::chopGoingLoop, "chopGoingLoop", false},
        {&SoundManager::enemyShootSinger, "enemyShootSinger", false},
        {&SoundManager::enemyShootSpread, "enemyShootSpread", false},
        {&SoundManager::enemyShootRocket, "enemyShootRocket", false},
        {&SoundManager::rescue, "rescue", false},
        {&SoundManager::getCoin, "getCoin", false},
        {&SoundManager::explodeTower, "explodeTower", false},
        {&SoundManager::enemySmallExplode, "enemySmallExplode", false},
        {&SoundManager::enemyMediumExplode, "enemyMediumExplode", false},
        {&SoundManager::shootHitEnemy, "shootHitEnemy", false},
        {&SoundManager::victory, "victory", false},
        {&SoundManager::levelMapSelect, "levelMapSelect", false},
        {&SoundManager::needToUnlock, "needToUnlock", false},
        {&SoundManager::nextStep, "nextStep", false},
        {&SoundManager::hangarUpdate, "hangarUpdate", false},
        {&SoundManager::takeDamage, "takeDamage", false},
        {&SoundManager::playerShoot, "playerShoot", false},
        {&SoundManager::lowHealth, "lowHealth", false},
        {&SoundManager::missionFailed, "missionFailed", false},
    };
    for (const Entry& e : entries) {
      auto clip = std::make_unique<eng::AudioClip>();
      clip->name = e.name;
      clip->length = 0.5f;
      auto* src = scene.CreateObject(e.name, bank)->AddComponent<eng::AudioSource>();
      src->clip = clip.get();
      clips.push_back(std::move(clip));
      (sounds->*e.field).source = src;
      (sounds->*e.field).isMusic = e.music;
    }
  }

  int Plays(const std::string& source) const { return audio.Plays(source); }

  // A sprite whose world size is w × h units (100 pixels per unit).
  const eng::Sprite* MakeSprite(float w, float h) {
    auto s = std::make_unique<eng::Sprite>();
    s->width = w * 100;
    s->height = h * 100;
    sprites.push_back(std::move(s));
    return sprites.back().get();
  }

  // A template whose root is named `name`, tagged `tag`, dressed by `dress` (may be null).
  const eng::Template* MakeTemplate(const std::string& name, const std::string& tag,
                                    std::function<void(eng::GameObject*)> dress) {
    auto t = std::make_unique<eng::Template>();
    t->name = name;
    t->build = [name, tag, dress](eng::Scene& s) {
      eng::GameObject* o = s.CreateObject(name);
      o->tag = tag;
      if (dress) dress(o);
      return o;
    };
    templates.push_back(std::move(t));
    return templates.back().get();
  }

  // A projectile template: sprite `width` wide, its mover with `speed` and `damage`.
  const eng::Template* MakeProjectile(const std::string& name, const std::string& tag, float speed, float width = 0.2f,
                                      int damage = 10) {
    const eng::Sprite* sprite = MakeSprite(width, 0.1f);
    return MakeTemplate(name, tag, [sprite, speed, damage](eng::GameObject* o) {
      auto* r = o->AddComponent<eng::SpriteRenderer>();
      r->sprite = sprite;
      auto* m = o->AddComponent<BulletMoveScript>();
      m->spriteRender = r;
      m->speed = speed;
      m->damage = damage;
      o->AddComponent<eng::BoxCollider2D>();
    });
  }

  // An object with a trigger collider, to hand to a contact handler.
  eng::Collider2D& Touching(const std::string& tag, eng::Vector3 at = {}) {
    eng::GameObject* o = scene.CreateObject("other " + tag);
    o->tag = tag;
    o->transform.localPosition = at;
    return *o->AddComponent<eng::BoxCollider2D>();
  }

  eng::Scene scene{1234};
  eng::HeadlessAudio audio;
  eng::Preferences prefs;
  GameController* gc = nullptr;
  SoundManager* sounds = nullptr;
  UIManager* ui = nullptr;
  std::vector<std::unique_ptr<eng::Template>> templates;
  std::vector<std::unique_ptr<eng::Sprite>> sprites;
  std::vector<std::unique_ptr<eng::AudioClip>> clips;
};

// The helicopter as the scene wires it: a frozen body under gravity, its body sprite, three
// airframes and three gun parts (all hidden to begin with), the rescue notice, a fire point,
// ten gun levels, and two switched-off drones with nine levels each, following anchors.
// Gun level n clones "gun<n-1>" every (n × 0.05) s; drone entry i clones "drone<i>" every
// ((i + 1) × 0.05) s.
class PlayerFixture : public GameSceneFixture {
 protected:
  static constexpr float EXTRA_DISTANCE = 3;

  struct Heli {
    eng::GameObject* obj = nullptr;
    PlayerController* pc = nullptr;
    eng::Rigidbody2D* body = nullptr;
    DronesManager* drone1 = nullptr;
    DronesManager* drone2 = nullptr;
  };

  // Call between BeginBuild and EndBuild, or let BuildHeli do both.
  Heli MakeHeli(int maxGun = 10, int maxDrones = 10, float bulletSpeed = 1) {
    Heli h;
    h.obj = scene.CreateObject("Helicopter");
    h.obj->tag = "Player";
    h.body = h.obj->AddComponent<eng::Rigidbody2D>();
    h.body->constraints = eng::RigidbodyConstraints2D::FreezePosition;
    h.obj->AddComponent<eng::BoxCollider2D>();
    h.pc = h.obj->AddComponent<PlayerController>();
    PlayerController* pc = h.pc;
    pc->rigid2D = h.body;
    pc->extraDistance = EXTRA_DISTANCE;
    pc->maxUpgradedArmorLvl = 10;
    pc->maxUpgradedGunLvl = maxGun;
    pc->maxUpgradedDronesLvl = maxDrones;
    pc->hull = scene.CreateObject("body", h.obj);
    pc->helicopter1 = Hidden("airframe1", h.obj);
    pc->helicopter2 = Hidden("airframe2", h.obj);
    pc->helicopter3 = Hidden("airframe3", h.obj);
    pc->upgradedMainGun = Hidden("upgradedMainGun", h.obj);
    pc->normalSideGun = Hidden("normalSideGun", h.obj);
    pc->upgradedSideGun = Hidden("upgradedSideGun", h.obj);
    pc->notifyRescued = Hidden("notifyRescued", h.obj);
    pc->firePoint = scene.CreateObject("gunMuzzle", h.obj);
    pc->firePoint->transform.localPosition = {1, 0, 0};
    pc->bulletsHolder = scene.CreateObject("playerAmmo");
    for (int i = 0; i < 10; ++i) {
      pc->bulletTypes.push_back(MakeProjectile("gun" + std::to_string(i), "PBullet", bulletSpeed));
      pc->fireRateTypes.push_back(0.05f * static_cast<float>(i + 1));
    }
    h.drone1 = MakeDrone("drone1", h.obj, {0, 1.5f, 0}, bulletSpeed);
    h.drone2 = MakeDrone("drone2", h.obj, {0, -1.5f, 0}, bulletSpeed);
    pc->drones1 = h.drone1;
    pc->drones2 = h.drone2;
    return h;
  }

  Heli BuildHeli(int maxGun = 10, int maxDrones = 10, float bulletSpeed = 1) {
    scene.BeginBuild();
    Heli h = MakeHeli(maxGun, maxDrones, bulletSpeed);
    scene.EndBuild();
    return h;
  }

  DronesManager* MakeDrone(const std::string& name, eng::GameObject* heli, eng::Vector3 anchorOffset,
                           float bulletSpeed) {
    eng::GameObject* anchor = scene.CreateObject(name + "Anchor", heli);
    anchor->transform.localPosition = anchorOffset;
    eng::GameObject* o = scene.CreateObject(name);
    o->tag = "Drones";
    o->SetActive(false);
    auto* d = o->AddComponent<DronesManager>();
    d->targetPosition = anchor;
    d->firePoint = scene.CreateObject(name + "Muzzle", o);
    d->bulletsHolder = scene.CreateObject(name + "Ammo");
    for (int i = 0; i < 9; ++i) {
      d->bulletTypes.push_back(MakeProjectile("drone" + std::to_string(i), "Mini PBullet", bulletSpeed));
      d->fireRateTypes.push_back(0.05f * static_cast<float>(i + 1));
    }
    return d;
  }

  eng::GameObject* Hidden(const std::string& name, eng::GameObject* parent) {
    eng::GameObject* o = scene.CreateObject(name, parent);
    o->SetActive(false);
    return o;
  }

  // Ticks until the pool holds `size` bullets; the ticks run, or -1 past the limit.
  int TicksUntilPoolSize(const std::vector<eng::GameObject*>& pool, size_t size, int limit) {
    for (int i = 1; i <= limit; ++i) {
      scene.Tick();
      if (pool.size() >= size) return i;
    }
    return -1;
  }
};
