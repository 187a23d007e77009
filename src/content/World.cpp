// The world of the game: camera, the scenery of every mission, the helicopter and its drones,
// the enemy, projectile, coin and effect templates, the bosses and every mission's set pieces.
#include <cmath>
#include <iterator>
#include <string>

#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "enemies/BulletMoveScript.h"
#include "enemies/EnemyHandler.h"
#include "enemies/EnemySoldier.h"
#include "enemies/NormalBoss.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/DronesManager.h"
#include "player/PlayerController.h"
#include "scenery/CameraShake.h"
#include "scenery/CoinManager.h"
#include "scenery/EventScript.h"
#include "scenery/InfiniteBackground.h"
#include "scenery/ParallaxBackground.h"
#include "scenery/RoadStrip.h"

using namespace eng;
using CC = GameConstants;

namespace {

// `at` is local to the parent, so it is a world position only when no parent is given. With
// `active` false the object goes dark before the caller adds its components, and the set pieces
// and bosses below stay that way until play switches them on.
GameObject* Obj(Scene& s, const std::string& name, GameObject* parent = nullptr, Vector3 at = {}, bool active = true) {
  GameObject* o = s.CreateObject(name, parent);
  o->transform.localPosition = at;
  o->SetActive(active);
  return o;
}

SpriteRenderer* Draw(GameObject* o, const Sprite* sp, const char* layer, int order = 0) {
  auto* r = o->AddComponent<SpriteRenderer>();
  r->sprite = sp;
  r->SetSortingLayerName(layer);
  r->sortingOrder = order;
  return r;
}

// The size in world units at scale 1, which the hit boxes, bars and gun offsets are measured from.
// A picture 200 pixels wide at 80 pixels per unit gives 2.5 units, so changing a sprite's pixels
// per unit resizes everything derived from it as well.
Vector2 SizeOf(const Sprite* s) {
  return {s->width / s->pixelsPerUnit, s->height / s->pixelsPerUnit};
}

// The box is a trigger: an overlap is reported, as EnemyHandler::OnTriggerEnter2D needs, but
// nothing is pushed aside by it. The layer decides which side the shape belongs to, so an enemy, a
// shot and the helicopter must each be given their own.
BoxCollider2D* Box(GameObject* o, Vector2 size, int layer, Vector2 offset = {}) {
  auto* c = o->AddComponent<BoxCollider2D>();
  c->size = size;
  c->offset = offset;
  c->layer = layer;
  c->isTrigger = true;
  return c;
}

// The clip comes back without any curve. The caller fills in the curves and events through the
// shared pointer, and their last key should stand at `length`.
std::shared_ptr<AnimationClip> Clip(const std::string& name, float length, bool loop) {
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  c->length = length;
  c->loop = loop;
  return c;
}

// With `autoPlay` false the clip is attached but does not start on activation, and other code has
// to play it. The rocket bosses' hover is set up this way.
Animation* Animate(GameObject* o, std::shared_ptr<AnimationClip> clip, bool autoPlay = true) {
  auto* a = o->AddComponent<Animation>();
  a->clips.push_back(std::move(clip));
  a->playAutomatically = autoPlay;
  return a;
}

// An enemy's hit-point bar: the bar object sits at the bar's left end, so scaling it in x
// shrinks the fill toward the left.
GameObject* HpBar(Scene& s, SpriteBank& sb, GameObject* parent, Vector3 at, float width) {
  const Sprite* back = sb.Get("hp_back");
  GameObject* frame = Obj(s, "HpFrame", parent, at);
  Draw(frame, back, "Units", 5)->size = {width, 0.14f};
  // The fill is pushed right by the same half width that the bar is moved left, so at full scale
  // it is centred in the frame. For a width of 1 at scale 0.5, the bar stays at -0.5 while the
  // fill's middle moves to -0.25 and its width drops from 0.94 to 0.47.
  GameObject* bar = Obj(s, "HpBar", frame, {-width * 0.5f, 0, 0});
  GameObject* fill = Obj(s, "Fill", bar, {width * 0.5f, 0, 0});
  Draw(fill, sb.Get("hp_fill"), "Units", 6)->size = {width * 0.94f, 0.09f};
  // The bar is returned and not the frame, because the caller scales what it gets: the dark frame
  // has to keep its full width while the fill shrinks.
  return bar;
}

}  // namespace

void Game::BuildWorld() {
  Scene& s = scene;
  SpriteBank& sb = sprites;
  // The screen's width and edges in world units are read once, here. Everything placed from W, L
  // and R below is laid out for the screen shape at this moment and does not follow a later
  // change.
  const float W = s.VisibleWidth();
  const float L = s.LeftEdge();
  const float R = L + W;

  // ---------------------------------------------------------------- holders and fire points
  GameObject* eAmmo = Obj(s, "EnemyBullets");
  // EnemyHandler::Awake finds this holder by its tag, and its shots are parented here so that they
  // can be found again and reused. Without the tag the handler would have no holder to search.
  eAmmo->tag = CC::ENEMY_AMMO_TAG;
  GameObject* eAmmo2 = Obj(s, "EnemyRockets");
  eAmmo2->tag = CC::ENEMY_AMMO_2_TAG;
  GameObject* playerBullets = Obj(s, "PlayerBullets");
  GameObject* droneBullets = Obj(s, "DroneBullets");
  GameObject* holderHeli = Obj(s, "EnemiesT1");
  GameObject* holderJet = Obj(s, "EnemiesT2");
  GameObject* holderVehicle = Obj(s, "EnemiesT3");
  GameObject* explosionHolder = Obj(s, "Explosions");
  GameObject* coinHolder = Obj(s, "BountyCoins");
  GameObject* effectCoinHolder = Obj(s, "CoinSparkles");
  auto* shake = Obj(s, "CameraShake")->AddComponent<CameraShake>();
  GameObject* rig = Obj(s, "BossFirePoints");
  auto* gunRig = rig->AddComponent<BossGunRig>();
  const char* fireTags[3] = {CC::FIRE_POINT_1_TAG, CC::FIRE_POINT_2_TAG, CC::FIRE_POINT_3_TAG};
  for (int i = 0; i < 3; ++i) {
    // The bosses share these three points, which EnemyHandler::Awake looks up by tag. Each boss
    // adds its own three offsets to the rig's mounts further down. Until then the points wait 5
    // units past the right edge, out of sight.
    gunRig->points[i] = Obj(s, std::string("FirePoint") + std::to_string(i + 1), rig, {R + 5, 0, 0});
    gunRig->points[i]->tag = fireTags[i];
  }

  // ---------------------------------------------------------------- projectiles
  // The art of a projectile is drawn large, with a glow, to read on a phone; `hit` is the share
  // of it that hits, which keeps the hit boxes as small as they were.
  auto projectile = [this](const std::string& name, const std::string& art, const char* tag, float speed, int damage,
                           int layer, float ppu, float hit) {
    const Sprite* sp = sprites.Get(art, ppu);  // looked up once: pools clone these in play
    // The factory runs long after BuildWorld has returned, so everything it needs is captured by
    // value. The tag is kept as a bare pointer and must therefore be a constant that lives as long
    // as the program.
    return NewTemplate(name, [name, tag, speed, damage, layer, sp, hit](Scene& sc) {
      GameObject* o = sc.CreateObject(name);
      o->tag = tag;
      auto* r = Draw(o, sp, "Projectiles");
      Box(o, SizeOf(sp) * hit, layer);
      auto* b = o->AddComponent<BulletMoveScript>();
      // BulletMoveScript adds half of this renderer's width to the screen edge when it works out
      // where a shot is retired. Without it the width counts as 0 and a shot would vanish while
      // half of it is still visible.
      b->spriteRender = r;
      b->speed = speed;
      b->damage = damage;
      return o;
    });
  };
  const Template* enemyBullet = projectile("EnemyBullet", "ebullet", CC::ENEMY_BULLET_TAG, tuning::ENEMY_BULLET_SPEED,
                                           10, LAYER_ENEMY_SHOTS, 90, 0.8f / 3.0f);
  const Template* rocket = projectile("Rocket", "rocket", CC::ENEMY_ROCKET_TAG, tuning::ROCKET_SPEED, 10,
                                      LAYER_ENEMY_SHOTS, 100, 0.8f / 1.5f);
  std::vector<const Template*> gunBullets, droneBulletTypes;
  // The index is the gun's step, counted from 0, while names and art count from 1: step 0 is
  // PlayerBullet1 with pbullet_1 and GUN_DAMAGE[0]. Raising MAX_GUN therefore needs another damage
  // entry and another picture.
  for (int i = 0; i < tuning::MAX_GUN; ++i)
    gunBullets.push_back(projectile("PlayerBullet" + std::to_string(i + 1), "pbullet_" + std::to_string(i + 1),
                                    CC::PLAYER_BULLET_TAG, tuning::PLAYER_BULLET_SPEED, tuning::GUN_DAMAGE[i],
                                    LAYER_PLAYER_SHOTS, 100, 0.4f));
  // Nine strengths share three pictures, three in a row to each. For i = 4 this makes DroneBullet5
  // with dbullet_2, since 1 + 4 / 3 is 2 in whole numbers, and the damage of DRONE_DAMAGE[4].
  for (int i = 0; i < 9; ++i)
    droneBulletTypes.push_back(projectile("DroneBullet" + std::to_string(i + 1), "dbullet_" + std::to_string(1 + i / 3),
                                          CC::PLAYER_MINI_BULLET_TAG, tuning::DRONE_BULLET_SPEED,
                                          tuning::DRONE_DAMAGE[i], LAYER_PLAYER_SHOTS, 100, 0.4f));

  // ---------------------------------------------------------------- effects and coins
  const Sprite* fireArt = sb.Get("particle_fire");
  const Sprite* smokeArt = sb.Get("particle_smoke");
  const Sprite* sparkArt = sb.Get("particle_spark");
  const Sprite* glowArt = sb.Get("explosion_glow", 80);  // 2.5 units across
  // One blast is built of four layers on a single root: smoke at order -1, the fire on the root
  // itself, sparks at 1 and the glow at 2. The last three are children, so moving the root or
  // switching it on or off takes the whole blast along.
  const Template* explosion = NewTemplate("Explosion", [fireArt, smokeArt, sparkArt, glowArt](Scene& sc) {
    GameObject* o = sc.CreateObject("Explosion");
    o->tag = CC::EXPLOSION_TAG;
    auto* fire = o->AddComponent<ParticleSystem>();
    fire->sprite = fireArt;
    fire->burstCount = 26;
    fire->lifetimeMin = 0.35f;
    fire->lifetimeMax = 0.8f;
    fire->speedMin = 0.8f;
    fire->speedMax = 4.5f;
    fire->drag = 2.5f;
    fire->startSize = 1.1f;
    fire->endSize = 0.25f;
    fire->startColor = {1, 0.95f, 0.7f, 1};
    fire->endColor = {0.8f, 0.15f, 0.05f, 0};
    fire->sortingLayer = sc.SortingLayerIndex("Effects");
    GameObject* smokeObj = sc.CreateObject("Smoke", o);
    auto* smoke = smokeObj->AddComponent<ParticleSystem>();
    smoke->sprite = smokeArt;
    smoke->burstCount = 10;
    smoke->lifetimeMin = 0.5f;
    smoke->lifetimeMax = 0.8f;
    smoke->speedMin = 0.3f;
    smoke->speedMax = 1.4f;
    smoke->gravity = 1.2f;
    smoke->startSize = 0.7f;
    smoke->endSize = 1.6f;
    smoke->startColor = {0.5f, 0.5f, 0.5f, 0.8f};
    smoke->endColor = {0.3f, 0.3f, 0.3f, 0};
    smoke->sortingLayer = fire->sortingLayer;
    smoke->sortingOrder = -1;
    GameObject* sparkObj = sc.CreateObject("Sparks", o);
    auto* sparks = sparkObj->AddComponent<ParticleSystem>();
    sparks->sprite = sparkArt;
    sparks->burstCount = 14;
    sparks->lifetimeMin = 0.3f;
    sparks->lifetimeMax = 0.7f;
    sparks->speedMin = 4;
    sparks->speedMax = 8;
    sparks->gravity = -9;
    sparks->startSize = 0.28f;
    sparks->endSize = 0.05f;
    sparks->startColor = {1, 0.9f, 0.5f, 1};
    sparks->endColor = {1, 0.5f, 0.1f, 0};
    sparks->sortingLayer = fire->sortingLayer;
    sparks->sortingOrder = 1;
    // The flash of the blast: light added over everything around it, swelling and gone in
    // under half a second, long before the smoke.
    GameObject* glowObj = sc.CreateObject("Glow", o);
    auto* glow = glowObj->AddComponent<SpriteRenderer>();
    glow->sprite = glowArt;
    glow->blend = BlendMode::Additive;
    glow->sortingLayer = fire->sortingLayer;
    glow->sortingOrder = 2;
    auto bloom = Clip("bloom", 0.5f, false);
    // The glow art is 2.5 units across, so these keys take it from about 1.4 units to 2.75 within
    // 0.08 seconds and then slowly to 3.5. Alpha reaches 0 at the same final key, so the glow ends
    // without a visible cut.
    bloom->scaleX = bloom->scaleY = {{0, 0.55f}, {0.08f, 1.1f}, {0.5f, 1.4f}};
    bloom->alpha = {{0, 1}, {0.12f, 0.9f}, {0.5f, 0}};
    Animate(glowObj, bloom);
    o->AddComponent<EventScript>();
    return o;
  });
  const Sprite* sparkleArt = sb.Get("coin_sparkle");
  const Template* coinSparkle = NewTemplate("CoinSparkle", [sparkleArt](Scene& sc) {
    GameObject* o = sc.CreateObject("CoinSparkle");
    Draw(o, sparkleArt, "Effects");
    auto c = Clip("sparkle", 0.35f, false);
    c->scaleX = c->scaleY = {{0, 0.4f}, {0.35f, 1.3f}};
    c->alpha = {{0, 1}, {0.2f, 0.9f}, {0.35f, 0}};
    // The event stands on the clip's last moment, when alpha has just reached 0. Moved earlier it
    // would cut the fade short, and past the clip's length it would not be reached.
    c->events = {{0.35f, "Disappear"}};
    Animate(o, c);
    o->AddComponent<EventScript>();
    return o;
  });
  const Sprite* coinArt = sb.Get("coin");
  const Template* bountyCoin = NewTemplate("Coin", [coinArt](Scene& sc) {
    GameObject* o = sc.CreateObject("Coin");
    o->tag = CC::COIN_TAG;
    // Order -2 keeps coins behind the smoke, fire and sparks of the blast they spring from, which
    // use -1 and up in the same layer.
    Draw(o, coinArt, "Effects", -2);
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->gravityScale = 1.4f;
    auto* c = o->AddComponent<CircleCollider2D>();
    c->radius = 0.3f;
    c->layer = LAYER_PICKUP;
    o->AddComponent<CoinManager>();
    return o;
  });

  // ---------------------------------------------------------------- enemies
  struct Look {
    std::string name, art, tag;
    tuning::EnemyTuning t;
    float y;
  };
  auto soldier = [this, enemyBullet](const Look& look) {
    // `look` is copied into the factory because the callers pass a temporary that is gone once
    // this call returns. Only the pointer to the bullet template is copied, so all soldiers fire
    // clones of the same template.
    return NewTemplate(look.name,
                       [this, look, enemyBullet](Scene& sc) {
                         GameObject* o = sc.CreateObject(look.name);
                         o->tag = look.tag;
                         const Sprite* sp = sprites.Get(look.art);
                         const Vector2 size = SizeOf(sp);
                         auto* r = Draw(o, sp, "Units");
                         Box(o, size * 0.8f, LAYER_ENEMY);
                         // Enemies face left, so the muzzle sits on the sprite's left edge, half a
                         // width from the middle. It is a child, so it travels with the unit, and
                         // it follows the art when the sprite's size changes.
                         GameObject* fp = Obj(sc, "FirePoint", o, {-size.x * 0.5f, -0.1f, 0});
                         GameObject* bar = HpBar(sc, sprites, o, {0, size.y * 0.5f + 0.2f, 0}, 1.0f);
                         auto* es = o->AddComponent<EnemySoldier>();
                         es->firePoint = fp;
                         es->hpBar = bar;
                         es->bulletPrefab = enemyBullet;
                         es->HP = look.t.hp;
                         es->bonus = look.t.bonus;
                         es->amountOfCoin = look.t.coins;
                         es->bulletLimit = look.t.bulletLimit;
                         es->fireRate = look.t.fireRate;
                         es->speed = look.t.speed;
                         es->waitTimeBeforeMove = look.t.waitBeforeMove;
                         es->smoothTime = look.t.smoothTime;
                         // These two are the highest and lowest spawn heights. The lower one is a
                         // limit of its own for soldiers and is not taken from the ground's
                         // height.
                         es->maxPosSpawn = tuning::ENEMY_SPAWN_TOP;
                         es->minPosSpawn = tuning::SOLDIER_LOWEST;
                         o->AddComponent<HitFlash>()->sprite = r;
                         return o;
                       },
                       {20, look.y, 0});  // where a clone is placed: a car's height is the road's
  };
  const float carY = tuning::GROUND_TOP + 0.5f;
  const Template* enemyHeli = soldier({"EnemyHeli", "enemy_heli", CC::ENEMY_TAG, tuning::SOLDIER_HELI, 0});
  const Template* enemyJet = soldier({"EnemyJet", "enemy_jet", CC::ENEMY_TAG, tuning::SOLDIER_JET, 0});
  const Template* enemyVehicle = soldier({"EnemyCar", "enemy_car", CC::ENEMY_CAR_TAG, tuning::VEHICLE, carY});

  // ---------------------------------------------------------------- bosses
  auto bossCommon = [&](GameObject* o, const Sprite* sp, const tuning::EnemyTuning& t, EnemyHandler* e) {
    const Vector2 size = SizeOf(sp);
    auto* r = Draw(o, sp, "Units", 2);
    Box(o, size * 0.75f, LAYER_ENEMY);
    // Switched off with no hit points left is shot down (a mission's end puts bosses away whole).
    o->AddComponent<ActivationHook>()->onDisable = [e, shake] {
      if (e->HP <= 0) shake->Shake(tuning::SHAKE_BOSS.strength, tuning::SHAKE_BOSS.seconds);
    };
    e->hpBar = HpBar(s, sb, o, {0, size.y * 0.5f + 0.25f, 0}, size.x * 0.6f);
    e->bulletPrefab = enemyBullet;
    e->HP = t.hp;
    e->bonus = t.bonus;
    e->amountOfCoin = t.coins;
    e->bulletLimit = t.bulletLimit;
    e->fireRate = t.fireRate;
    e->smoothTime = t.smoothTime;
    o->AddComponent<HitFlash>()->sprite = r;
    return size;
  };
  GameObject* bigBoss = Obj(s, "Big Boss", nullptr, {R + 6, 1.2f, 0}, false);
  {
    const Sprite* sp = sb.Get("big_boss", 105);
    auto* e = bigBoss->AddComponent<EnemyHandler>();
    // The kind has to be set before the boss is first switched on: EnemyHandler picks the boss's
    // toughness, its three-gun fire and the vertical sweep by it.
    e->kind = EnemyKind::BigBoss;
    const Vector2 size = bossCommon(bigBoss, sp, tuning::BIG_BOSS, e);
    // The boss flies in by changing its own x, so it needs its starting x again before another
    // appearance. Its height is put back separately, by EnemyHandler::EndSweep.
    bigBoss->AddComponent<ReturnOnDisable>()->x = R + 6;
    // Three gun offsets from the boss's middle, for the three shared fire points. The x parts are
    // shares of the sprite's width, so the guns stay near the left side when the art is resized,
    // while the heights are plain units and have to be adjusted by hand.
    gunRig->mounts.push_back(
        {bigBoss, {{-size.x * 0.45f, 0.9f, 0}, {-size.x * 0.5f, -0.2f, 0}, {-size.x * 0.4f, -1.3f, 0}}});
  }
  auto rocketBoss = [&](const std::string& carrierName, float y, const tuning::EnemyTuning& t) {
    // The carrier sets the height and the boss moves inside it, so the hover's curve can stay
    // centred on 0 for both rocket bosses although one flies at 2.0 and the other at -0.8.
    GameObject* carrier = Obj(s, carrierName, nullptr, {0, y, 0}, false);
    GameObject* boss = Obj(s, "Boss", carrier);
    const Sprite* sp = sb.Get("boss_rocket");
    auto* nb = boss->AddComponent<NormalBoss>();
    const Vector2 size = bossCommon(boss, sp, t, nb);
    // This has to wait for bossCommon, which supplies the size. Half a width plus 0.5 leaves the
    // boss's left side half a unit beyond the right edge: a boss 4 units wide starts with its
    // middle at R + 2.5.
    boss->transform.localPosition = {R + size.x * 0.5f + 0.5f, 0, 0};
    nb->rocketPrefab = rocket;
    nb->rocketLimit = tuning::ROCKET_LIMIT;
    nb->rocketFireRate = tuning::ROCKET_FIRE_RATE;
    auto hover = Clip("hover", 2.4f, true);
    // The first and last keys are equal, so the loop closes without a jump. The boss rises 0.3,
    // sinks to 0.3 below its line and comes back every 2.4 seconds.
    hover->posY = {{0, 0}, {0.6f, 0.3f}, {1.8f, -0.3f}, {2.4f, 0}};
    Animate(boss, hover, false);
    gunRig->mounts.push_back(
        {boss, {{-size.x * 0.45f, 0.3f, 0}, {-size.x * 0.5f, -0.35f, 0}, {-size.x * 0.3f, -0.9f, 0}}});
    // The carrier is handed out because it is what gets switched on and off. EnemyHandler::Die
    // likewise switches off a rocket boss's parent, so the two stay in step.
    return carrier;
  };
  GameObject* normalBoss = rocketBoss("RocketBoss1", 2.0f, tuning::ROCKET_BOSS_1);
  GameObject* normalBoss2 = rocketBoss("RocketBoss2", -0.8f, tuning::ROCKET_BOSS_2);

  // ---------------------------------------------------------------- the helicopter
  GameObject* heli = Obj(s, "Player");
  heli->tag = CC::PLAYER_TAG;
  auto* body = heli->AddComponent<Rigidbody2D>();
  body->gravityScale = tuning::HELI_GRAVITY_SCALE;
  body->constraints = RigidbodyConstraints2D::FreezePosition;  // still until the first touch
  const float heliPpu = 113;
  // Pictures and hit box live on this child, while the body that physics moves is on the parent.
  // Drone anchors and the rescue notice hang on the parent instead and are not part of the hull.
  GameObject* hull = Obj(s, "Helicopter", heli);
  const Sprite* hullSprite = sb.Get("heli_body", heliPpu);
  Draw(hull, hullSprite, "Units", 10);
  Box(hull, {1.7f, 0.7f}, LAYER_PLAYER, {0.05f, -0.05f});
  // Each layer sits at the hull's own origin with the hull's pixels per unit, so its place on the
  // helicopter comes from the art alone. Changing the scale for one layer would shift it against
  // the others.
  auto layerOn = [&](const std::string& name, const std::string& art, int order, bool active) {
    GameObject* o = Obj(s, name, hull, {}, active);
    Draw(o, sb.Get(art, heliPpu), "Units", order);
    return o;
  };
  GameObject* rotor = layerOn("Rotor", "heli_rotor", 14, true);
  auto spin = Clip("spin", 0.16f, true);
  // Squeezing the rotor to 15% of its width and back, about six times a second, reads as blades
  // turning when seen from the side.
  spin->scaleX = {{0, 1}, {0.08f, 0.15f}, {0.16f, 1}};
  Animate(rotor, spin);
  GameObject* frame1 = layerOn("Airframe1", "heli_frame1", 11, false);
  GameObject* frame2 = layerOn("Airframe2", "heli_frame2", 11, false);
  GameObject* frame3 = layerOn("Airframe3", "heli_frame3", 11, false);
  GameObject* mainGun = layerOn("MainGun", "gun_main", 12, false);
  GameObject* sideGun = layerOn("SideGun", "gun_side_normal", 12, false);
  GameObject* sideGun2 = layerOn("SideGunUpgraded", "gun_side_upgraded", 12, false);
  GameObject* muzzle = Obj(s, "FirePoint", hull, {1.05f, -0.3f, 0});
  GameObject* rescued = Obj(s, "RescuedNotice", heli, {0, 1.3f, 0}, false);
  Draw(rescued, sb.Get("rescued", 180), "Effects", 20);
  {
    auto pop = Clip("pop", 1.4f, false);
    // The notice overshoots to 1.15 and settles at 1 by 0.25 seconds. It then holds, rising
    // slowly, and fades only after 1.0 second, so it is fully readable for three quarters of a
    // second.
    pop->scaleX = pop->scaleY = {{0, 0.2f}, {0.15f, 1.15f}, {0.25f, 1}, {1.4f, 1}};
    pop->posY = {{0, 0}, {1.4f, 0.6f}};
    pop->alpha = {{0, 1}, {1.0f, 1}, {1.4f, 0}};
    pop->events = {{1.4f, "Disappear"}};
    Animate(rescued, pop);
    rescued->AddComponent<EventScript>();
  }
  auto* pc = heli->AddComponent<PlayerController>();
  player = pc;
  pc->rigid2D = body;
  pc->flyForce = tuning::HELI_FLY_FORCE;
  pc->damping = tuning::HELI_DAMPING;
  pc->extraDistance = tuning::HELI_EXTRA_DISTANCE;
  pc->hull = hull;
  pc->maxUpgradedArmorLvl = tuning::MAX_ARMOR;
  pc->maxUpgradedGunLvl = tuning::MAX_GUN;
  pc->maxUpgradedDronesLvl = tuning::MAX_DRONES;
  pc->helicopter1 = frame1;
  pc->helicopter2 = frame2;
  pc->helicopter3 = frame3;
  pc->upgradedMainGun = mainGun;
  pc->normalSideGun = sideGun;
  pc->upgradedSideGun = sideGun2;
  pc->notifyRescued = rescued;
  pc->firePoint = muzzle;
  {
    // A hit flashes the whole helicopter, every layer of it, long enough to be seen.
    auto* flash = hull->AddComponent<HitFlash>();
    flash->sprite = hull->GetComponent<SpriteRenderer>();
    for (GameObject* layer : {frame1, frame2, frame3, mainGun, sideGun, sideGun2})
      flash->also.push_back(layer->GetComponent<SpriteRenderer>());
    // This flash is not set off by the player's own shots but by the onHit handler below, which
    // calls Flash directly.
    flash->byPlayerShots = false;
    flash->seconds = 0.15f;
    flash->tint = {1, 0.3f, 0.3f, 1};
    Scene* sc = &s;
    // The handler is kept beyond this function, hence the copied pointers and the separate `sc`.
    // HP is read when the hit happens, so it must already be lowered by then: above 0 the shake is
    // the one for a hit, otherwise the one for being shot down.
    pc->onHit = [flash, sc, shake, pc] {
      flash->Flash();
      const tuning::ShakeTuning& blow = pc->HP > 0 ? tuning::SHAKE_HIT : tuning::SHAKE_SHOT_DOWN;
      shake->Shake(blow.strength, blow.seconds);
      if (sc->services) sc->services->Rumble(0.6f, 150);  // a controller in hand feels it
    };
  }
  pc->bulletsHolder = playerBullets;
  pc->bulletTypes = gunBullets;
  // The rates are appended in table order, so that entry i stands beside bullet type i in the list
  // above. The two tables have to be extended together.
  for (float r : tuning::GUN_RATE) pc->fireRateTypes.push_back(r);
  auto* limits = heli->AddComponent<HeightLimits>();
  limits->body = body;
  limits->floor = tuning::HELI_FLOOR;
  limits->ceiling = s.TopEdge() - tuning::HELI_CEILING_MARGIN;

  // The anchor is fixed to the helicopter, while the drone itself has no parent and goes after the
  // anchor with a smoothing time. Parenting the drone to the helicopter would take away the lag
  // that makes it trail behind.
  auto drone = [&](const std::string& name, const std::string& art, Vector3 anchorAt) {
    GameObject* anchor = Obj(s, name + "Anchor", heli, anchorAt);
    auto* keep = anchor->AddComponent<KeepBelow>();
    keep->rest = anchorAt;
    keep->top = tuning::DRONE_TOP;
    // Without a parent, `anchorAt` is a world position here. It matches the anchor because the
    // helicopter is created at the origin.
    GameObject* d = Obj(s, name, nullptr, anchorAt, false);
    d->tag = CC::DRONES_TAG;
    Draw(d, sb.Get(art, 110), "Units", 8);
    auto bob = Clip("bob", 1.6f, true);
    bob->rotation = {{0, -4}, {0.8f, 4}, {1.6f, -4}};
    Animate(d, bob);
    auto* dm = d->AddComponent<DronesManager>();
    dm->targetPosition = anchor;
    dm->smoothTime = tuning::DRONE_SMOOTH_TIME;
    dm->firePoint = Obj(s, "FirePoint", d, {0.45f, -0.05f, 0});
    dm->bulletsHolder = droneBullets;
    dm->bulletTypes = droneBulletTypes;
    for (float r : tuning::DRONE_RATE) dm->fireRateTypes.push_back(r);
    return dm;
  };
  pc->drones1 = drone("Drone1", "drone_1", {-0.5f, 1.35f, 0});
  pc->drones2 = drone("Drone2", "drone_2", {-0.6f, -1.25f, 0});

  // ---------------------------------------------------------------- the parachutist
  // It drifts in from the right edge under the display band and crosses the helicopter's
  // line at the same height on every screen shape.
  const float T = tuning::PARACHUTIST_DRIFT_SECONDS;
  const float paraStartX = R + 0.6f, paraEndX = L - 1.5f;
  // The drop per unit travelled, on a line from the start to the helicopter's column at L +
  // HELI_EXTRA_DISTANCE. If that column lies 15 units left of the start and 3 below it, the slope
  // is 0.2. A wider screen only makes the line flatter, and the meeting height stays.
  const float paraSlope =
      (tuning::PARACHUTIST_START_Y - tuning::PARACHUTIST_MEET_Y) / (paraStartX - (L + tuning::HELI_EXTRA_DISTANCE));
  GameObject* para = Obj(s, "Parachutist", nullptr, {paraStartX, tuning::PARACHUTIST_START_Y, 0}, false);
  para->tag = CC::PARACHUTIST_TAG;
  Draw(para, sb.Get("parachutist", 130), "Units", 4);
  {
    auto* c = para->AddComponent<BoxCollider2D>();
    c->size = {0.8f, 1.2f};
    c->layer = LAYER_PICKUP;
    auto drift = Clip("drift", T, false);
    drift->posX = {{0, 0}, {T, paraEndX - paraStartX}};
    // The curves hold offsets from the starting place, not world positions. The slope is carried
    // on over the whole trip, past the meeting point: at 0.2 a trip of 18 units ends 3.6 below the
    // start. Both curves are straight and equally long, so the path is a straight line.
    drift->posY = {{0, 0}, {T, -paraSlope * (paraStartX - paraEndX)}};
    drift->rotation = {{0, 0}, {T * 0.25f, 8}, {T * 0.5f, -8}, {T * 0.75f, 8}, {T, 0}};
    drift->events = {{T, "Disappear"}};
    Animate(para, drift);
    para->AddComponent<EventScript>();
  }

  // ---------------------------------------------------------------- mission scenery
  // One scene part per entry of the mission table, handed to the game controller at the end.
  std::vector<MissionScene> missions = MissionScenes();
  // Two units to spare on each side of the screen, so that a camera shake does not uncover the
  // ends of the ground and foreground strips.
  const float stripWidth = W + 4;
  for (MissionScene& mission : missions) {
    // The entry keeps a null scenery pointer, and the loop that builds the set pieces tests for
    // that and skips it too.
    if (!mission.mission->look) continue;  // flown over another mission's scenery
    const std::string look = mission.mission->look;
    // The scenery of every look is built up front and left switched off, so that starting a
    // mission only has to switch its own on. All that is built for the mission below hangs under
    // this object and goes with it.
    GameObject* level = Obj(s, "Scenery_" + look, nullptr, {}, false);
    mission.scenery = level;
    // Sky: fills the screen, static, with room to spare for a camera shake.
    GameObject* sky = Obj(s, "Sky", level, {s.camera.position.x, s.camera.position.y, 0});
    const Sprite* skySprite = sb.Get("sky_" + look);
    Draw(sky, skySprite, "Sky")->size = {W + 1, 2 * s.camera.orthographicSize + 1};
    // Two parallax layers of three tiles each.
    auto layer = [&](const std::string& name, const std::string& art, float bottom, float speed, float slow,
                     const char* sorting) {
      GameObject* row = Obj(s, name, level);
      const Sprite* sp = sb.Get(art);
      const Vector2 size = SizeOf(sp);
      // Tiles are laid edge to edge from the left side of the screen: at a width of 10 their
      // middles are at L + 5, L + 15 and L + 25. While one of them has scrolled out, the other two
      // must still cover the screen, so the art has to be at least half a screen wide.
      for (int k = 0; k < 3; ++k) {
        GameObject* tile = Obj(s, name + std::to_string(k), row, {L + size.x * (0.5f + k), bottom + size.y * 0.5f, 0});
        Draw(tile, sp, sorting);
        auto* fx = tile->AddComponent<ParallaxBackground>();
        fx->normalSpeed = speed;
        fx->slowSpeed = slow;
      }
    };
    layer("Far", "far_" + look, -3.6f, tuning::FAR_SPEED, tuning::FAR_SLOW, "Far");
    layer("Near", "near_" + look, -4.6f, tuning::NEAR_SPEED, tuning::NEAR_SLOW, "Near");
    // Ground and foreground strips scroll their textures.
    auto strip = [&](const std::string& name, const Sprite* tex, float height, float centerY, const char* sorting,
                     int order) {
      GameObject* holder = Obj(s, name, level);
      GameObject* o = Obj(s, name + "Strip", holder, {s.camera.position.x, centerY, 0});
      auto* mr = o->AddComponent<MeshRenderer>();
      mr->material.mainTexture = tex;
      mr->size = {stripWidth, height};
      // The tile keeps the texture's proportions at the strip's height. A 1024 by 256 texture on a
      // strip 2 units high is 8 units wide, so a strip of 20 units repeats it 2.5 times.
      const float tileWidth = height * tex->width / tex->height;
      mr->material.mainTextureScale = {stripWidth / tileWidth, 1};
      auto* ib = o->AddComponent<InfiniteBackground>();
      ib->renderer = mr;
      ib->sortingLayerName = sorting;
      ib->sortingOrder = order;
      // Per-frame fractions of one texture tile, matched to the road's world speed.
      ib->normalSpeed = tuning::GROUND_SPEED / (tileWidth * 60.0f);
      // Dividing by the tile's width turns units into tiles, and by 60 turns seconds into frames.
      // At 4.8 units a second and an 8 unit tile that is 0.01 of a tile per frame. Without the
      // tile's width, missions with different art would scroll at different speeds.
      ib->slowSpeed = tuning::GROUND_SLOW_SPEED / (tileWidth * 60.0f);
      return mr;
    };
    const float bottom = s.BottomEdge();
    // The strip reaches from the bottom of the screen to 0.35 above GROUND_TOP, whatever the
    // screen's height. With the bottom at -5 and the ground at -4 it is 1.35 high with its middle
    // at -4.325.
    const float groundH = tuning::GROUND_TOP - bottom + 0.35f;
    mission.groundArt = sb.Get("ground_" + look);
    mission.groundMesh = strip("Ground", mission.groundArt, groundH, bottom + groundH * 0.5f, "Ground", 0);
    mission.foreArt = sb.Get("fore_" + look);
    mission.foreMesh = strip("Foreground", mission.foreArt, 1.5f, bottom + 0.75f, "Foreground", 0);
  }

  // ---------------------------------------------------------------- set pieces
  auto bonusStrip = [&](GameObject* level, int k) {
    GameObject* strip = Obj(s, "BonusCoins" + std::to_string(k), level, {R + 5.5f, 0, 0}, false);
    strip->tag = CC::BONUS_TAG;
    const Sprite* coin = sb.Get("coin");
    for (int c = 0; c < 16; ++c) {
      // Subtracting 7.5 centres the 16 coins on the strip, from -4.2 to 4.2. With the strip at R +
      // 5.5 the first coin starts at R + 1.3, still out of sight. Adding `k` to the sine's angle
      // gives each strip a different wave.
      const float x = (c - 7.5f) * 0.56f;
      GameObject* o = Obj(s, "Coin" + std::to_string(c), strip, {x, 0.6f * std::sin(c * 0.55f + k), 0});
      o->tag = CC::COIN_TAG;
      Draw(o, coin, "Road", 2);
      auto* col = o->AddComponent<CircleCollider2D>();
      col->radius = 0.28f;
      col->layer = LAYER_PICKUP;
      auto shine = Clip("shine", 0.9f, true);
      shine->scaleX = {{0, 1}, {0.45f, 0.55f}, {0.9f, 1}};
      Animate(o, shine);
    }
    auto* road = strip->AddComponent<RoadStrip>();
    road->speed = tuning::ROAD_SPEED;
    return strip;
  };
  auto obstacle = [&](GameObject* level, int k, float x) {
    const Sprite* sp = sb.Get(k % 2 ? "obstacle_2" : "obstacle_1");
    // Half the height puts the foot on the ground and the 0.1 sinks it in slightly, so no gap
    // shows. An obstacle 2 units high has its middle 0.9 above GROUND_TOP.
    GameObject* o =
        Obj(s, "Obstacle" + std::to_string(k), level, {x, tuning::GROUND_TOP + SizeOf(sp).y * 0.5f - 0.1f, 0}, false);
    o->tag = CC::OBSTACLE_TAG;
    Draw(o, sp, "Road", 1);
    o->AddComponent<RoadStrip>()->speed = tuning::ROAD_SPEED;
    return o;
  };
  auto tower = [&](GameObject* level, int k, float x) {
    const Sprite* sp = sb.Get("tower");
    const Vector2 size = SizeOf(sp);
    GameObject* o =
        Obj(s, "Tower" + std::to_string(k), level, {x, tuning::GROUND_TOP + size.y * 0.5f - 0.15f, 0}, false);
    // EnemyHandler::Die picks the tower's explosion sound by this tag, not by the kind set below,
    // so both are needed.
    o->tag = CC::BELVEDERE_TAG;
    auto* r = Draw(o, sp, "Road", 3);
    Box(o, {size.x * 0.8f, size.y * 0.9f}, LAYER_ENEMY);
    auto* es = o->AddComponent<EnemySoldier>();
    es->kind = EnemyKind::Tower;
    es->firePoint = Obj(s, "FirePoint", o, {-0.4f, size.y * 0.35f, 0});
    es->hpBar = HpBar(s, sb, o, {0, size.y * 0.5f + 0.2f, 0}, 1.0f);
    es->bulletPrefab = enemyBullet;
    const auto& t = tuning::TOWER;
    es->HP = t.hp;
    es->bonus = t.bonus;
    es->amountOfCoin = t.coins;
    es->bulletLimit = t.bulletLimit;
    es->fireRate = t.fireRate;
    // Unlike the obstacles, a tower gets no RoadStrip. Its speed is given to the EnemySoldier
    // component.
    es->speed = t.speed;
    o->AddComponent<HitFlash>()->sprite = r;
    return o;
  };
  // Obstacles and towers stand at these places beyond the right edge, in this order.
  const float obstacleAt[] = {R + 1.5f, R + 7.0f, R + 12.5f};
  const float towerAt[] = {R + 2.0f, R + 9.0f};
  for (MissionScene& mission : missions) {
    const Mission& m = *mission.mission;
    if (!mission.scenery) continue;
    for (int k = 0; k < m.bonusStrips; ++k) mission.bonusStrips.push_back(bonusStrip(mission.scenery, k));
    // The count from the mission table is cut off at the number of places listed, so a mission
    // asking for 5 obstacles gets 3. More need further entries in `obstacleAt`. Towers are limited
    // in the same way, and bonus strips are not, since they all start from one place.
    for (int k = 0; k < m.obstacles && k < static_cast<int>(std::size(obstacleAt)); ++k)
      mission.obstacles.push_back(obstacle(mission.scenery, k, obstacleAt[k]));
    for (int k = 0; k < m.towers && k < static_cast<int>(std::size(towerAt)); ++k)
      mission.towers.push_back(tower(mission.scenery, k, towerAt[k]));
  }

  // ---------------------------------------------------------------- the game controller
  GameObject* control = Obj(s, "GameController");
  auto* g = control->AddComponent<GameController>();
  gc = g;
  g->enemyPrefabHeli = enemyHeli;
  g->enemyHolderHeli = holderHeli;
  g->enemyPrefabJet = enemyJet;
  g->enemyHolderJet = holderJet;
  g->enemyPrefabVehicle = enemyVehicle;
  g->enemyHolderVehicle = holderVehicle;
  g->bigBoss = bigBoss;
  // EnemyHandler::OnEnable reads this as the x the boss flies to, and its sweep reads the flight
  // floor and top set next. They must be in place before a boss is switched on, which holds
  // because the bosses were created inactive.
  g->endPosBigBoss = tuning::BIG_BOSS_END_X;
  g->flightFloor = tuning::HELI_FLOOR;
  g->flightTop = tuning::FLIGHT_TOP;
  g->normalBoss = normalBoss;
  g->normalBoss2 = normalBoss2;
  g->explosionPrefab = explosion;
  g->explosionHolder = explosionHolder;
  g->coinPrefab = bountyCoin;
  g->coinHolder = coinHolder;
  g->effectCoinPrefab = coinSparkle;
  g->effectCoinHolder = effectCoinHolder;
  g->parachutist = para;
  // The table is moved, not copied, so the local one must not be used after this. It comes last
  // because the loops above are still filling in its entries.
  g->missions = std::move(missions);
}
