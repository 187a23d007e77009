#include "content/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

constexpr int REPLAN_TICKS = 3;                     // a pilot who looks again twenty times a second
constexpr int CANDIDATES = 17;                      // heights considered, floor to ceiling
constexpr int SAMPLE_EVERY = 2;                     // ticks between the samples of a plan
constexpr int SAMPLES = 36;                         // 1.2 s ahead
constexpr int AIM_SAMPLES = SAMPLES - SAMPLES / 2;  // the second half, where the guns are judged
constexpr int MENU_PAUSE_TICKS = 12;                // between two taps in the menus
constexpr float HIT_COST = 10;
constexpr float COIN_REWARD = 1.0f;
constexpr float RESCUE_REWARD = 6;
constexpr float BOSS_VALUE = 3, SOLDIER_VALUE = 3, GROUND_VALUE = 4;
// A unit about to pass the helicopter is shot first: the boss stays, the unit would get away.
constexpr float LEAVING_SECONDS = 2.0f, LEAVING_BONUS = 2.5f;
constexpr float ROCKET_WEIGHT = 1;  // a rocket costs a hit point, as a bullet does
constexpr float LOW_HP = 0.35f;

constexpr size_t SEEN_SLOTS = 2048;

bool On(const GameObject* o) {
  return o && o->activeInHierarchy();
}

}  // namespace

Autopilot::Autopilot(Game& g, Skill skill)
    : game_(g), skill_(skill), random_(g.options.seed ^ 0x6e6f766963652121ull /* its own sequence */) {
  auto reserve = [](Frame& f) {
    f.threats.reserve(256);
    f.pickups.reserve(256);
    f.aims.reserve(64);
  };
  reserve(now_);
  if (skill_ == Skill::Novice) {
    delayed_.resize(NOVICE_DELAY_TICKS + 1);
    for (Frame& f : delayed_) reserve(f);
  }
  paths_.assign(size_t{CANDIDATES} * SAMPLES, 0.0f);
  cost_.assign(CANDIDATES, 0.0f);
  seen_.assign(SEEN_SLOTS, Seen{});
}

void Autopilot::Touch(bool down) {
  if (down)
    game_.PressTouch();
  else
    game_.ReleaseTouch();
  held_ = down;
  if (onInput) onInput(down ? Input::TouchDown : Input::TouchUp, nullptr);
}

bool Autopilot::Click(GameObject* button) {
  if (!On(button)) return false;
  auto* b = button->GetComponent<Button>();
  if (!b || !b->interactable || !b->onClick) return false;
  if (onInput) onInput(Input::Click, button);  // noted first: the tap may switch screens
  b->onClick();
  menuWait_ = MENU_PAUSE_TICKS;
  return true;
}

void Autopilot::Step() {
  UIManager* ui = game_.ui;
  GameController* gc = game_.gc;
  if (!ui || !gc) return;
  held_ = game_.touchArea && game_.touchArea->held;
  const bool flying = On(ui->inGame);
  if (flying && !wasInMission_) {
    // A new mission: forget the last one's sightings and fly from where we are.
    flownMission_ = gc->mapLevel;
    worstHpFraction_ = 1;
    nextPlan_ = 0;
    shopDone_ = false;
    for (Frame& f : delayed_) f.seen = false;
    if (game_.player) target_ = game_.player->gameObject->transform.position().y;
  }
  if (!flying && wasInMission_) {
    ++missionsFlown_;
    lastFailed_ = game_.player && game_.player->dead;
    if (roundNext_ == 0) {
      bool all = true;
      for (int n = 1; n <= LAST_MISSION; ++n) all = all && game_.prefs.GetInt(LevelKey(CC::KILL_BOSS_MEDAL, n), 0) == 1;
      if (all) roundNext_ = 1;
    } else if (flownMission_ == roundNext_) {
      if (++roundNext_ > LAST_MISSION) {
        roundNext_ = 1;
        campaignDone_ = true;
      }
    }
  }
  wasInMission_ = flying;
  if (flying)
    Fly();
  else
    Menus();
}

// ---------------------------------------------------------------- the menus

int Autopilot::ChooseMission() const {
  if (repeatMission > 0) return repeatMission;
  if (chooseMission) return chooseMission();
  if (roundNext_ != 0) return roundNext_;
  for (int n = 1; n <= LAST_MISSION; ++n)
    if (game_.prefs.GetInt(LevelKey(CC::UNLOCKED_LEVEL, n), 0) == 1 &&
        game_.prefs.GetInt(LevelKey(CC::KILL_BOSS_MEDAL, n), 0) == 0)
      return n;
  return 1;
}

bool Autopilot::Shop() {
  UIManager* ui = game_.ui;
  PlayerController* p = game_.player;
  if (!p || shopDone_) return false;
  if (chooseUpgrade) {
    const char* choice = chooseUpgrade();
    GameObject* chosen = choice ? ui->hangar->Child(choice) : nullptr;
    shopDone_ = !chosen;
    return Click(chosen ? chosen->Child("Upgrade") : nullptr);
  }
  const float coins = game_.prefs.GetFloat(CC::COIN, 0);
  auto price = [](Text* t) { return t ? std::strtof(t->text.c_str(), nullptr) : 1e30f; };
  struct Offer {
    const char* row;
    bool open;
    float price;
  };
  const Offer armour{"ARMORRow", game_.prefs.GetInt(CC::ARMOR_LEVEL, 1) < p->maxUpgradedArmorLvl,
                     price(ui->armorPriceTxt)};
  const Offer gun{"GUNRow", game_.prefs.GetInt(CC::PLAYER_GUN_LEVEL, 1) < p->maxUpgradedGunLvl,
                  price(ui->mainGunPriceTxt)};
  // Hit points ran short last time (or the mission was lost): armour first, else firepower.
  const bool wantArmour = lastFailed_ || worstHpFraction_ < 0.5f;
  const Offer& first = wantArmour ? armour : gun;
  const Offer& second = wantArmour ? gun : armour;
  const Offer* buy = nullptr;
  if (first.open && coins >= first.price)
    buy = &first;
  else if (second.open && coins >= second.price && (!first.open || second.price < first.price))
    buy = &second;
  if (!buy) {
    shopDone_ = true;
    return false;
  }
  GameObject* row = ui->hangar->Child(buy->row);
  return Click(row ? row->Child("Upgrade") : nullptr);
}

void Autopilot::Menus() {
  UIManager* ui = game_.ui;
  if (On(ui->fadeScreen)) return;  // mid-switch: taps don't land
  if (menuWait_ > 0) {
    --menuWait_;
    return;
  }
  if (held_) Touch(false);
  auto closeOf = [](GameObject* popup, const char* button) -> GameObject* {
    GameObject* panel = popup->Child("Panel");
    return panel ? panel->Child(button) : nullptr;
  };
  if (On(ui->popupDiamond)) {
    Click(closeOf(ui->popupDiamond, "Close"));
    return;
  }
  if (On(ui->popupCoin)) {
    Click(closeOf(ui->popupCoin, "Close"));
    return;
  }
  if (On(ui->privacyPolicyScreen)) {
    Click(closeOf(ui->privacyPolicyScreen, "Ok"));
    return;
  }
  if (On(ui->overScreen)) {
    Click(game_.PrimaryButton());
    return;
  }
  if (!playCampaign && missionsFlown_ > 0) return;
  if (On(ui->mapScreen) && !On(ui->unlockNotify)) {
    const int want = ChooseMission();
    if (game_.gc->mapLevel != want) {
      const size_t i = static_cast<size_t>(want - 1);
      if (i < ui->levelAnim.size() && ui->levelAnim[i]) Click(ui->levelAnim[i]->gameObject);
      return;
    }
    shopDone_ = false;
  }
  if (On(ui->hangar) && Shop()) return;
  Click(game_.PrimaryButton());
}

// ---------------------------------------------------------------- flying

namespace {
// What the hold-or-release rule needs of the helicopter, looked up once for a plan's many steps.
struct Hover {
  float damping, g, hop;
};

Hover HoverOf(const PlayerController& p, float g) {
  return {p.damping, g, p.flyForce * p.flyForce / (2 * g)};
}

// The climb and the sink take hold within 1/damping: hold while the height it is heading for
// lies below the target, with a little play either way so that it doesn't flutter.
bool HoldDamped(const Hover& m, float y, float vy, bool held, float target) {
  const float ahead = y + vy / m.damping;
  return ahead < target + (held ? 0.05f : -0.05f);
}

// A tap throws the helicopter up at its climbing speed at once, so it hovers by hopping: it
// rises to the target's upper side and is caught again on the lower side.
bool HoldHopping(const Hover& m, float y, float vy, bool held, float target) {
  const float low = target - m.hop * 0.5f;
  if (held || vy <= 0) return y < low;
  return y + vy * vy / (2 * m.g) < low;  // still coasting up: tap again only if it won't get there
}

bool Hold(const Hover& m, float y, float vy, bool held, float target) {
  return m.damping > 0 ? HoldDamped(m, y, vy, held, target) : HoldHopping(m, y, vy, held, target);
}
}  // namespace

bool Autopilot::HoldFor(float y, float vy, bool held, float target) const {
  const PlayerController* p = game_.player;
  return Hold(HoverOf(*p, std::fabs(game_.scene.gravity.y) * p->rigid2D->gravityScale), y, vy, held, target);
}

void Autopilot::Observe(GameObject* o, float weight, Vector2 fallback, std::vector<Thing>& out, bool shot) {
  Vector3 c = o->transform.position();
  float hw = 0.2f, hh = 0.2f;
  if (auto* col = o->GetComponent<Collider2D>()) {
    const Bounds b = col->WorldBounds();
    c = b.center;
    hw = b.size.x * 0.5f;
    hh = b.size.y * 0.5f;
  }
  Vector2 v = fallback;
  Seen& s = seen_[o->id() % SEEN_SLOTS];
  const uint64_t now = game_.scene.time.tick;
  const float dt = static_cast<float>(game_.scene.time.fixedDeltaTime);
  bool known = false;
  if (s.id == o->id() && now > s.tick && now - s.tick <= uint64_t{2} * REPLAN_TICKS) {
    const float span = static_cast<float>(now - s.tick) * dt;
    const Vector2 d{(c.x - s.pos.x) / span, (c.y - s.pos.y) / span};
    if (std::fabs(d.x) < 40 && std::fabs(d.y) < 40) {  // a jump is a pool member coming back
      v = d;
      known = true;
    }
  }
  if (skill_ == Skill::Novice && !known) {  // first seen: how wrong the novice will be about it
    s.heightError = random_.Range(-NOVICE_HEIGHT_ERROR, NOVICE_HEIGHT_ERROR);
    s.unnoticed = shot && random_.Range(0.0f, 1.0f) < NOVICE_MISSED_SHOTS;
  }
  s.id = o->id();
  s.pos = c;
  s.tick = now;
  if (skill_ == Skill::Novice) {
    if (s.unnoticed) return;
    c.y += s.heightError;
  }
  out.push_back({c.x, c.y, v.x, v.y, hw, hh, weight});
}

void Autopilot::Fly() {
  GameController* gc = game_.gc;
  PlayerController* p = game_.player;
  if (!p || !p->rigid2D) return;
  if (game_.Paused()) {
    Click(game_.PrimaryButton());  // a pause the pilot didn't ask for (focus lost): carry on
    return;
  }
  if (gc->gameOver || p->dead || gc->won) {
    if (held_) Touch(false);
    return;
  }
  if (!gc->firing) {
    Touch(true);  // the first touch starts the mission
    return;
  }
  if (steer) {
    const bool want = steer();
    if (want != held_) Touch(want);
    return;
  }
  if (p->originalHP > 0)
    worstHpFraction_ = std::min(worstHpFraction_, static_cast<float>(p->HP) / static_cast<float>(p->originalHP));
  if (skill_ == Skill::Novice) {
    // It looks every tick, but acts on what it saw a quarter of a second ago.
    const uint64_t tick = game_.scene.time.tick;
    const size_t n = delayed_.size();
    Perceive(delayed_[tick % n]);
    if (tick % 60 == 0) ownHeightError_ = random_.Range(-NOVICE_HEIGHT_ERROR, NOVICE_HEIGHT_ERROR);
    if (--nextPlan_ <= 0) {
      const Frame& old = delayed_[(tick + 1) % n];
      if (old.seen) Decide(old);
      nextPlan_ = REPLAN_TICKS;
    }
  } else if (--nextPlan_ <= 0) {
    Plan();
    nextPlan_ = REPLAN_TICKS;
  }
  const Vector3 at = p->gameObject->transform.position();
  const bool want = HoldFor(at.y + ownHeightError_, p->rigid2D->velocity.y, held_, target_);
  if (want != held_) Touch(want);
}

void Autopilot::Plan() {
  Perceive(now_);
  Decide(now_);
}

void Autopilot::Perceive(Frame& f) {
  Scene& s = game_.scene;
  GameController* gc = game_.gc;
  PlayerController* p = game_.player;
  const Vector3 heli = p->gameObject->transform.position();
  float hcx = heli.x;  // the hull's middle
  if (p->hull)
    if (auto* col = p->hull->GetComponent<Collider2D>()) hcx = col->WorldBounds().center.x;
  const float hpFraction = p->originalHP > 0 ? static_cast<float>(p->HP) / static_cast<float>(p->originalHP) : 1;
  const float right = s.RightEdge();

  f.heliY = heli.y;
  f.heliVy = p->rigid2D->velocity.y;
  f.held = held_;
  f.hpFraction = hpFraction;
  f.seen = true;
  std::vector<Thing>& threats = f.threats;
  std::vector<Thing>& pickups = f.pickups;
  std::vector<Aim>& aims = f.aims;

  // ---- what is on screen
  threats.clear();
  pickups.clear();
  aims.clear();
  auto aimAt = [&](float x, float y, float speed) {
    const float dx = heli.x - x, dy = heli.y - y;
    const float len = std::sqrt(dx * dx + dy * dy);
    return len > 1e-4f ? Vector2{dx / len * speed, dy / len * speed} : Vector2{-speed, 0};
  };
  auto shots = [&](GameObject* holder, float speed, float weight) {
    if (!holder) return;
    for (GameObject* b : holder->children()) {
      if (!b->activeInHierarchy()) continue;
      const Vector3 at = b->transform.position();
      Observe(b, weight, aimAt(at.x, at.y, speed), threats, true);
    }
  };
  if (!bullets_) bullets_ = s.FindWithTag(CC::ENEMY_AMMO_TAG);
  if (!rockets_) rockets_ = s.FindWithTag(CC::ENEMY_AMMO_2_TAG);
  shots(bullets_, tuning::ENEMY_BULLET_SPEED, 1);
  shots(rockets_, tuning::ROCKET_SPEED, ROCKET_WEIGHT);

  const float ram = hpFraction < LOW_HP ? 1.0f : 0.4f;  // a ram is a kill for one hit point
  auto aim = [&](const Thing& t, float value) {
    if (t.x > hcx + 1 && t.x - t.hw < right) aims.push_back({t.y - t.hh, t.y + t.hh, value});
  };
  auto units = [&](const std::vector<GameObject*>& list, float value, Vector2 fallback, float rammed = 1) {
    for (GameObject* e : list) {
      if (!On(e)) continue;
      Observe(e, ram * rammed, fallback, threats);
      const Thing& t = threats.back();
      const bool leaving = t.vx < -0.5f && (t.x - hcx) / -t.vx < LEAVING_SECONDS;
      aim(t, leaving ? value * LEAVING_BONUS : value);
    }
  };
  units(gc->enemyListHeli, SOLDIER_VALUE, {0, 0});
  units(gc->enemyListJet, SOLDIER_VALUE, {0, 0});
  // A vehicle on the road can only be shot from just above it, where it would be rammed if it
  // lived that long; it rarely does, so going down to it costs little.
  units(gc->enemyListVehicle, GROUND_VALUE, {-tuning::VEHICLE.speed, 0}, 0.3f);
  for (const MissionScene& m : gc->missions) units(m.towers, GROUND_VALUE, {-tuning::GROUND_SPEED, 0});
  // Bosses don't hurt to touch; they are just the biggest thing to shoot at.
  const size_t mark = threats.size();
  auto boss = [&](GameObject* o) {
    if (!On(o)) return;
    Observe(o, 0, {0, 0}, threats);
    aim(threats.back(), BOSS_VALUE);
  };
  if (gc->normalBoss) boss(gc->normalBoss->Child("Boss"));
  if (gc->normalBoss2) boss(gc->normalBoss2->Child("Boss"));
  boss(gc->bigBoss);
  threats.resize(mark);  // seen and aimed at, but no cost to touch

  for (GameObject* c : gc->coinList)
    if (On(c)) Observe(c, COIN_REWARD, {0, 0}, pickups);
  for (const MissionScene& m : gc->missions)
    for (GameObject* strip : m.bonusStrips) {
      if (!On(strip)) continue;
      for (GameObject* c : strip->children())
        if (c->activeInHierarchy() && c->CompareTag(CC::COIN_TAG))
          Observe(c, COIN_REWARD, {-tuning::ROAD_SPEED, 0}, pickups);
    }
  if (On(gc->parachutist)) {
    // Its pace: from just beyond the right edge to just beyond the left one, on a straight line
    // that meets the helicopter's at a known height.
    const float T = tuning::PARACHUTIST_DRIFT_SECONDS;
    const float across = s.VisibleWidth() + 2.1f;
    const float drop = (tuning::PARACHUTIST_START_Y - tuning::PARACHUTIST_MEET_Y) /
                       (s.VisibleWidth() + 0.6f - tuning::HELI_EXTRA_DISTANCE) * across;
    Observe(gc->parachutist, RESCUE_REWARD, {-across / T, -drop / T}, pickups);
  }
}

void Autopilot::Decide(const Frame& f) {
  Scene& s = game_.scene;
  PlayerController* p = game_.player;
  const Vector3 heli = p->gameObject->transform.position();
  float floor = tuning::HELI_FLOOR, ceiling = s.TopEdge() - tuning::HELI_CEILING_MARGIN;
  if (auto* limits = p->gameObject->GetComponent<HeightLimits>()) {
    floor = limits->floor;
    ceiling = limits->ceiling;
  }
  // The hull's box, relative to the helicopter's origin.
  float hcx = heli.x, hoy = 0, hw = 0.85f, hh = 0.35f;
  if (p->hull)
    if (auto* col = p->hull->GetComponent<Collider2D>()) {
      const Bounds b = col->WorldBounds();
      hcx = b.center.x;
      hoy = b.center.y - heli.y;
      hw = b.size.x * 0.5f;
      hh = b.size.y * 0.5f;
    }
  const float gunOffset = p->firePoint ? p->firePoint->transform.position().y - heli.y : -0.3f;
  const float hpFraction = f.hpFraction;
  const std::vector<Thing>& threats = f.threats;
  const std::vector<Thing>& pickups = f.pickups;
  const std::vector<Aim>& aims = f.aims;

  // ---- the candidate flights: go to a height and hover there
  const float dt = static_cast<float>(s.time.fixedDeltaTime);
  const float g = std::fabs(s.gravity.y) * p->rigid2D->gravityScale;
  const PlayerController::SteerStep step = p->StepOf(g, dt);  // its exp once, not every step
  const Hover hover = HoverOf(*p, g);
  // The candidates are flown side by side, a tick at a time: each is a chain of arithmetic that
  // waits on its own last step, and interleaved they keep the processor busy.
  float ys[CANDIDATES], vs[CANDIDATES], goals[CANDIDATES];
  int helds[CANDIDATES];
  for (int k = 0; k < CANDIDATES; ++k) {
    goals[k] = floor + (ceiling - floor) * static_cast<float>(k) / (CANDIDATES - 1);
    ys[k] = f.heliY, vs[k] = f.heliVy, helds[k] = f.held;
    cost_[static_cast<size_t>(k)] = 0.3f * std::fabs(goals[k] - target_) / (ceiling - floor);
  }
  auto flyAll = [&](auto hold, auto steer) {
    for (int t = 0; t < SAMPLES * SAMPLE_EVERY; ++t) {
      for (int k = 0; k < CANDIDATES; ++k) {
        const float y0 = ys[k], v0 = vs[k];
        // A tick as the game flies it: the physics, then the helicopter's steering.
        const bool held = hold(hover, y0, v0, helds[k] != 0, goals[k]);
        helds[k] = held;
        const float v = v0 - g * dt;
        const float y = y0 + v * dt;
        // Held at the floor and the ceiling, each value chosen rather than branched on (the
        // candidates differ), so that the compiler can fly four at a time.
        const bool over = y > ceiling, under = y < floor;
        const float yIn = under ? floor : y, vUp = v > 0 ? 0.0f : v, vDown = v < 0 ? 0.0f : v;
        const float vIn = under ? vDown : v;
        ys[k] = over ? ceiling : yIn;
        vs[k] = steer(step, over ? vUp : vIn, held);
      }
      if ((t + 1) % SAMPLE_EVERY == 0)
        for (int k = 0; k < CANDIDATES; ++k)
          paths_[static_cast<size_t>(k * SAMPLES + (t + 1) / SAMPLE_EVERY - 1)] = ys[k];
    }
  };
  // Each model flown by its own loop, so that the common one has no branch and goes four
  // candidates at a time.
  if (hover.damping > 0 && !step.direct)
    flyAll(HoldDamped, PlayerController::SteerDamped);
  else
    flyAll(Hold, [](const PlayerController::SteerStep& st, float v, bool held) {
      return PlayerController::Steer(st, v, held);
    });

  // ---- what each flight meets on the way
  const float sampleDt = dt * SAMPLE_EVERY;
  const float horizon = sampleDt * SAMPLES;
  auto meet = [&](const std::vector<Thing>& things, float scale, float marginX, float marginY) {
    for (const Thing& t : things) {
      if (t.weight == 0) continue;
      const float dx = t.x - hcx, reach = hw + t.hw + marginX;
      float t0 = 0, t1 = horizon;
      if (std::fabs(t.vx) < 1e-3f) {
        if (std::fabs(dx) > reach) continue;
      } else {
        const float a = (-reach - dx) / t.vx, b = (reach - dx) / t.vx;
        t0 = std::max(0.0f, std::min(a, b));
        t1 = std::min(horizon, std::max(a, b));
        if (t0 > t1) continue;
      }
      const int s0 = std::max(0, static_cast<int>(std::ceil(t0 / sampleDt)) - 1);
      const int s1 = std::min(SAMPLES - 1, static_cast<int>(t1 / sampleDt));
      const float reachY = hh + t.hh + marginY;
      uint32_t done = 0;
      for (int si = s0; si <= s1; ++si) {
        const float when = sampleDt * static_cast<float>(si + 1);
        const float ty = t.y + t.vy * when;
        const float sure = 1.0f - 0.4f * when / horizon;  // the further ahead, the less certain
        for (int k = 0; k < CANDIDATES; ++k) {
          if (done & (1u << k)) continue;
          if (std::fabs(ty - (paths_[static_cast<size_t>(k) * SAMPLES + static_cast<size_t>(si)] + hoy)) < reachY) {
            cost_[static_cast<size_t>(k)] += scale * t.weight * sure;
            done |= 1u << k;
          }
        }
      }
    }
  };
  meet(threats, HIT_COST * (2.0f - hpFraction), 0.05f, 0.2f);
  meet(pickups, -1.0f, 0.0f, -0.05f);

  // ---- keep the guns on the most valuable target over the second half of the flight
  if (!aims.empty())
    for (int k = 0; k < CANDIDATES; ++k) {
      float best = 0;
      for (const Aim& a : aims) {
        int hits = 0;
        for (int si = SAMPLES / 2; si < SAMPLES; ++si) {
          const float gy = paths_[static_cast<size_t>(k) * SAMPLES + static_cast<size_t>(si)] + gunOffset;
          if (gy > a.yMin + 0.05f && gy < a.yMax - 0.05f) ++hits;
        }
        best = std::max(best, a.value * static_cast<float>(hits) / AIM_SAMPLES);
      }
      cost_[static_cast<size_t>(k)] -= best;
    }

  int bestK = 0;
  for (int k = 1; k < CANDIDATES; ++k)
    if (cost_[static_cast<size_t>(k)] < cost_[static_cast<size_t>(bestK)]) bestK = k;
  target_ = floor + (ceiling - floor) * static_cast<float>(bestK) / (CANDIDATES - 1);
}
