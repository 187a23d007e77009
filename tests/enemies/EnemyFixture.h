#pragma once
// Small scenes for the enemies and their projectiles, on top of the helicopter's fixture scene
// (camera at the origin, half-height 6, 16:9: left -32/3, right 32/3, bottom -6, top 6): the
// enemy bullet holder "EAmmo", the rocket holder "EAmmo2", the boss fire points
// "BBFirePoint1".."3" at (8, 2), (8, 0), (8, -2), one inactive bounty coin in the controller's
// coin pool (as its start-up leaves it), and the helicopter to aim at, at (-32/3 + 3, 0) once
// it has run.
#include <string>

#include "enemies/BulletMoveScript.h"
#include "enemies/EnemyHandler.h"
#include "enemies/EnemySoldier.h"
#include "enemies/NormalBoss.h"
#include "player/PlayerFixture.h"

class EnemyFixture : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    scene.BeginBuild();
    eAmmo = scene.CreateObject("EnemyAmmo");
    eAmmo->tag = "EAmmo";
    eAmmo2 = scene.CreateObject("EnemyRockets");
    eAmmo2->tag = "EAmmo2";
    const char* tags[] = {"BBFirePoint1", "BBFirePoint2", "BBFirePoint3"};
    for (int i = 0; i < 3; ++i) {
      fp[i] = scene.CreateObject(tags[i]);
      fp[i]->tag = tags[i];
      fp[i]->transform.localPosition = {8, 2.0f - 2.0f * static_cast<float>(i), 0};
    }
    scene.EndBuild();
    eng::GameObject* coin = scene.Clone(*gc->coinPrefab, {});
    coin->SetParent(gc->coinHolder, true);
    coin->SetActive(false);
    gc->coinList.push_back(coin);

    heli = BuildHeli();
    // The helicopter is only something to aim at here: its body touches nothing, so shots
    // flying past it are retired by their own rules alone.
    heli.obj->GetComponent<eng::BoxCollider2D>()->layer = 7;
    scene.SetLayersCollide(7, 0, false);
    scene.Tick();
    gc->mapLevel = 1;
    bullet = MakeProjectile("enemyBullet", "EBullet", 0);
    rocket = MakeProjectile("rocket", "ERocket", 0);
  }

  // A unit as the controller's pools prepare one: built, edges taken, switched off (which
  // places it and, for a soldier, arms its entrance). Towers are placed at `at` and left on.
  EnemySoldier* MakeUnit(const std::string& tag, eng::Vector3 at = {}, int bulletLimit = 1, float fireRate = 0.1f) {
    scene.BeginBuild();
    eng::GameObject* o = scene.CreateObject(tag == "Belvedere" ? "tower" : "unit");
    o->tag = tag;
    o->transform.localPosition = at;
    auto* r = o->AddComponent<eng::SpriteRenderer>();
    r->sprite = MakeSprite(1, 1);  // half-width 0.5: start and end 1 unit beyond the edges
    auto* u = o->AddComponent<EnemySoldier>();
    u->firePoint = scene.CreateObject("muzzle", o);
    u->firePoint->transform.localPosition = {-0.5f, 0, 0};
    u->hpBar = scene.CreateObject("bar", o);
    u->bulletPrefab = bullet;
    u->bulletLimit = bulletLimit;
    u->fireRate = fireRate;
    scene.EndBuild();
    u->SetStartPosAndEndPos();
    if (tag != "Belvedere") o->SetActive(false);
    return u;
  }

  // A boss or plain enemy on the base behaviour.
  EnemyHandler* MakeEnemy(const std::string& name, eng::Vector3 at, int bulletLimit = 1) {
    scene.BeginBuild();
    eng::GameObject* o = scene.CreateObject(name);
    o->tag = "Enemy";
    o->transform.localPosition = at;
    auto* e = o->AddComponent<EnemyHandler>();
    if (name == "Big Boss") e->kind = EnemyKind::BigBoss;
    e->hpBar = scene.CreateObject("bar", o);
    e->bulletPrefab = bullet;
    e->bulletLimit = bulletLimit;
    scene.EndBuild();
    return e;
  }

  // The rocket boss "Boss" (2 units wide) under its carrier, which holds the animation.
  NormalBoss* MakeRocketBoss(eng::Vector3 at, int rocketLimit = 1) {
    scene.BeginBuild();
    eng::GameObject* carrier = scene.CreateObject("bossCarrier");
    auto* anim = carrier->AddComponent<eng::Animation>();
    anim->playAutomatically = false;
    auto clip = std::make_shared<eng::AnimationClip>();
    clip->name = "hover";
    clip->length = 10;
    clip->loop = true;
    anim->clips.push_back(clip);
    eng::GameObject* o = scene.CreateObject("Boss", carrier);
    o->tag = "Enemy";
    o->transform.localPosition = at;
    o->AddComponent<eng::SpriteRenderer>()->sprite = MakeSprite(2, 1);
    auto* b = o->AddComponent<NormalBoss>();
    b->hpBar = scene.CreateObject("bar", o);
    b->bulletPrefab = bullet;
    b->rocketPrefab = rocket;
    b->rocketLimit = rocketLimit;
    scene.EndBuild();
    return b;
  }

  // A player bullet of the given damage touching whatever handles the contact.
  eng::Collider2D& PlayerShot(int damage, const std::string& tag = "PBullet") {
    scene.BeginBuild();
    eng::Collider2D& c = Touching(tag);
    c.gameObject->AddComponent<BulletMoveScript>()->damage = damage;
    scene.EndBuild();
    return c;
  }

  float Left() const { return scene.LeftEdge(); }
  float Right() const { return scene.RightEdge(); }

  eng::GameObject* eAmmo = nullptr;
  eng::GameObject* eAmmo2 = nullptr;
  eng::GameObject* fp[3] = {};
  Heli heli;
  const eng::Template* bullet = nullptr;  // speed 0: bullets stay where they were fired
  const eng::Template* rocket = nullptr;
};
