/*
 * Turns a running game into one JSON line per mission, drives whole runs headless, and watches
 * long runs for growth and lost progress. RunHeadless owns the loop: it sets up replay, recorder
 * or pilot around Game::Start, gives the inputs before each tick and brackets the scene's tick
 * with the reporter's BeforeTick and AfterTick. The reporter opens a mission once the in-game
 * screen is on, gathers figures on the ticks after that, and closes it through Write. SoakMonitor
 * is fed separately with the count of missions ended, and samples list sizes, memory and saved
 * values whenever that count changes.
 */
#include "content/Report.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/Replay.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

namespace {

// A steady clock, so a change of the system's time can't bend a measurement. Only the difference
// of two readings means anything.
double WallNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Null counts as off, so optional screens and bosses can be passed unchecked.
bool On(const eng::GameObject* o) {
  return o && o->activeInHierarchy();
}

// The mission's medals held, as bits: the boss, the rescue, every enemy destroyed.
int Medals(const Game& game, int mission) {
  int bits = 0;
  const char* keys[] = {GameConstants::KILL_BOSS_MEDAL, GameConstants::RESCUE_MEDAL,
                        GameConstants::KILL_ALL_ENEMY_MEDAL};
  for (int k = 0; k < 3; ++k)
    if (game.prefs.GetInt(LevelKey(keys[k], mission), 0) == 1) bits |= 1 << k;
  return bits;
}

// The order of names must match the order of keys in Medals, since the bit's position is their
// only link: bits 5 (1 + 4) gives "boss" and "killAll".
nlohmann::ordered_json MedalNames(int bits) {
  static const char* names[] = {"boss", "rescue", "killAll"};
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (int k = 0; k < 3; ++k)
    if (bits & (1 << k)) out.push_back(names[k]);
  return out;
}

}  // namespace

MissionReporter::MissionReporter(Game& game, std::function<void(const std::string&)> sink)
    : game_(game), sink_(std::move(sink)) {
  micros_.reserve(1 << 18);  // a long mission's worth, so that measuring doesn't allocate
}

void MissionReporter::BeforeTick() {
  tickStart_ = WallNow();
}

void MissionReporter::AfterTick() {
  // Read before anything else, so the reporter's own work stays out of the tick's cost.
  const double took = WallNow() - tickStart_;
  UIManager* ui = game_.ui;
  if (!ui || !game_.gc) return;
  // The tick that opens a mission only takes the starting values: it is neither timed nor watched.
  // Opened at tick 100 and closed at tick 400, a mission reports 300 ticks and has 300 timings.
  if (!inFlight_) {
    if (!On(ui->inGame)) return;
    inFlight_ = true;
    mission_ = game_.gc->mapLevel;
    startTick_ = game_.scene.time.tick;
    startTime_ = game_.scene.time.time;
    touchTime_ = firstCoinTime_ = -1;
    wall_ = 0;
    // Clearing keeps the capacity reserved in the constructor, so later missions reuse it.
    micros_.clear();
    hits_ = shots_ = 0;
    hostileTicks_ = 0;
    flownTicks_ = 0;
    firstBossTime_ = -1;
    bossSeconds_ = bigBossSeconds_ = 0;
    lastHP_ = game_.player ? game_.player->HP : 0;
    shotPools_[0] = game_.scene.FindWithTag(GameConstants::ENEMY_AMMO_TAG);
    shotPools_[1] = game_.scene.FindWithTag(GameConstants::ENEMY_AMMO_2_TAG);
    // With nothing marked as seen, a shot already in play at the first watched tick counts as
    // fired.
    for (auto& seen : shotsSeen_) {
      seen.clear();
      seen.reserve(1024);
    }
    // Write subtracts these coins and medals from the ones held at the end. The upgrade levels are
    // reported as they stood here, at the mission's start.
    coinsBefore_ = game_.prefs.GetFloat(GameConstants::COIN, 0);
    medalsBefore_ = Medals(game_, mission_);
    armor_ = game_.prefs.GetInt(GameConstants::ARMOR_LEVEL, 1);
    gun_ = game_.prefs.GetInt(GameConstants::PLAYER_GUN_LEVEL, 1);
    drones_ = game_.prefs.GetInt(GameConstants::DRONES_LEVEL, 0);
    return;
  }
  Watch();
  wall_ += took;
  micros_.push_back(static_cast<float>(took * 1e6));
  if (touchTime_ < 0 && game_.gc->firing) touchTime_ = game_.scene.time.time;
  if (firstCoinTime_ < 0 && game_.gc->coins > 0) firstCoinTime_ = game_.scene.time.time;
  // Tested before the in-game screen: once the results are up, a hidden in-game screen must not
  // turn a finished mission into "left".
  if (On(ui->overScreen)) {
    // The results are shown: coins banked, medals, unlocks and the best score saved.
    const bool won = game_.gc->won && !(game_.player && game_.player->dead);
    Write(won ? "victory" : "failed");
  } else if (!On(ui->inGame)) {
    Write("left");
  }
}

void MissionReporter::Watch() {
  GameController* gc = game_.gc;
  if (PlayerController* p = game_.player) {
    // One hit per tick in which hit points fell, whatever the loss. 100, 90, 90, 95, 80 makes two
    // hits: the rise to 95 only moves the mark that the next tick is compared with.
    if (p->HP < lastHP_) ++hits_;
    lastHP_ = p->HP;
  }
  for (int k = 0; k < 2; ++k) {
    eng::GameObject* pool = shotPools_[k];
    if (!pool) continue;
    std::vector<ShotSeen>& seen = shotsSeen_[k];
    const auto& members = pool->children();
    // Grows with the pool and never shrinks in flight. New places start as inactive, so a member
    // that arrives already active is counted as a shot.
    if (seen.size() < members.size()) seen.resize(members.size(), ShotSeen{0, false});
    for (size_t i = 0; i < members.size(); ++i) {
      const bool active = members[i]->activeInHierarchy();
      // Counts the change from idle to active, not the active state, or a shot would count again
      // on each tick of its flight. The id catches a different object in the same place while both
      // ticks saw it active.
      if (active && (!seen[i].active || seen[i].id != members[i]->id())) ++shots_;
      seen[i] = {members[i]->id(), active};
    }
  }
  // Hostiles on screen: anything that shoots or rams, the bosses included.
  const float left = game_.scene.LeftEdge(), right = game_.scene.RightEdge();
  int hostiles = 0;
  auto count = [&](const eng::GameObject* o) {
    if (!On(o)) return;
    const float x = o->transform.position().x;
    if (x >= left && x <= right) ++hostiles;
  };
  for (const auto* list : {&gc->enemyListHeli, &gc->enemyListJet, &gc->enemyListVehicle})
    for (const eng::GameObject* o : *list) count(o);
  for (const MissionScene& m : gc->missions)
    for (const eng::GameObject* o : m.towers) count(o);
  // An ordinary boss is placed by its "Boss" child, not by its root. The guard is for the call to
  // Child; count itself takes null.
  if (gc->normalBoss) count(gc->normalBoss->Child("Boss"));
  if (gc->normalBoss2) count(gc->normalBoss2->Child("Boss"));
  count(gc->bigBoss);
  // A sum that Write divides by the ticks: 2, 3 and 4 hostiles over three ticks average 3.0.
  hostileTicks_ += hostiles;
  ++flownTicks_;
  const bool bigBoss = On(gc->bigBoss);
  // Two bosses at once still add a single tick's time, and the big boss's seconds are included in
  // bossSeconds_ too.
  if (bigBoss || On(gc->normalBoss) || On(gc->normalBoss2)) {
    if (firstBossTime_ < 0) firstBossTime_ = game_.scene.time.time;
    bossSeconds_ += game_.scene.time.deltaTime;
    if (bigBoss) bigBossSeconds_ += game_.scene.time.deltaTime;
  }
}

void MissionReporter::Finish() {
  if (inFlight_) Write("timeout");
}

void MissionReporter::Write(const char* result) {
  inFlight_ = false;
  ++reported;
  lastResult = result;
  lastMission = mission_;
  // The mission is counted before this test, so a run with no sink can still stop after its first
  // mission.
  if (!sink_) return;
  GameController* gc = game_.gc;
  PlayerController* p = game_.player;
  nlohmann::ordered_json j;
  j["mission"] = mission_;
  j["result"] = result;
  j["seed"] = game_.options.seed;
  j["gameSeconds"] = game_.scene.time.time - startTime_;
  const uint64_t ticks = game_.scene.time.tick - startTick_;
  j["ticks"] = ticks;
  j["score"] = {{"enemy", gc->enemyScore},
                {"boss", gc->bossScore},
                {"rescue", gc->rescueScore},
                {"total", gc->enemyScore + gc->bossScore + gc->rescueScore}};
  j["coins"] = gc->coins;
  // How long a player waits for a first reward: game seconds from the first touch to the first
  // coin (null: no coin).
  if (touchTime_ >= 0 && firstCoinTime_ >= 0)
    j["firstCoinSeconds"] = firstCoinTime_ - touchTime_;
  else
    j["firstCoinSeconds"] = nullptr;
  j["killed"] = gc->enemiesKilled;
  j["enemyAmount"] = gc->enemyAmount;
  j["parachutists"] = gc->parachutistAmount;
  j["hp"] = p ? p->HP : 0;
  j["hpMax"] = p ? p->originalHP : 0;
  j["hitsTaken"] = hits_;
  j["enemyShots"] = shots_;
  // No tick has been watched if the run stops right after the mission opened, hence the guard
  // against dividing by zero.
  j["hostilesOnScreen"] = flownTicks_ > 0 ? hostileTicks_ / static_cast<double>(flownTicks_) : 0.0;
  // Game seconds from the first touch, which starts the action, to the end.
  j["flightSeconds"] = touchTime_ >= 0 ? game_.scene.time.time - touchTime_ : 0.0;
  // Game seconds from the first touch until a boss first came (null: none came), and the game
  // seconds with any boss and with the big boss in play: the approach, the fights.
  if (touchTime_ >= 0 && firstBossTime_ >= 0)
    j["firstBossSeconds"] = std::max(0.0, firstBossTime_ - touchTime_);
  else
    j["firstBossSeconds"] = nullptr;
  j["bossSeconds"] = bossSeconds_;
  j["bigBossSeconds"] = bigBossSeconds_;
  j["coinsBanked"] = game_.prefs.GetFloat(GameConstants::COIN, 0) - coinsBefore_;
  // Medals held after the mission, and those of them it earned (not held before it).
  const int medals = Medals(game_, mission_);
  j["medals"] = MedalNames(medals);
  // Held before: 1 (boss); held now: 5 (boss, killAll). 5 & ~1 leaves 4, so only "killAll" is new.
  j["newMedals"] = MedalNames(medals & ~medalsBefore_);
  j["upgrades"] = {{"armor", armor_}, {"gun", gun_}, {"drones", drones_}};
  // The saved values are appended, never looked up: their keys are distinct already, and
  // finding each one in the ordered object first made a report of a large save quadratic.
  j["prefs"] = nlohmann::ordered_json::object();
  // The ordered object is built on a vector of pairs, and its own emplace searches for the key
  // first. Going through the underlying container appends directly.
  auto& prefs = static_cast<nlohmann::ordered_json::object_t::Container&>(
      j["prefs"].get_ref<nlohmann::ordered_json::object_t&>());
  std::vector<eng::Preferences::Entry> entries = game_.prefs.Entries();
  prefs.reserve(entries.size());
  for (auto& e : entries) {
    if (e.isFloat)
      prefs.emplace_back(std::move(e.key), e.floatValue);
    else
      prefs.emplace_back(std::move(e.key), e.intValue);
  }
  j["wallSeconds"] = wall_;
  j["ticksPerSecond"] = wall_ > 0 ? static_cast<double>(micros_.size()) / wall_ : 0.0;
  // Sorted in place, which loses the order of the ticks. Nothing needs it afterwards, and the next
  // mission clears the list.
  std::vector<float>& m = micros_;
  float median = 0, p99 = 0, max = 0;
  if (!m.empty()) {
    std::sort(m.begin(), m.end());
    median = m[m.size() / 2];
    // With 200 timings the median is m[100] and this is m[198]; with a single one, all three
    // figures are m[0].
    p99 = m[std::min(m.size() - 1, m.size() * 99 / 100)];
    max = m.back();
  }
  j["tickMicros"] = {{"median", median}, {"p99", p99}, {"max", max}};
  // A saved key may be any bytes; one that isn't UTF-8 is shown with U+FFFD rather than
  // stopping the game.
  sink_(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

RunResult RunHeadless(Game& game, const RunOptions& o) {
  RunResult result;
  std::unique_ptr<Player> player;
  // The recorded progress has to be in place before Game::Start runs.
  if (o.replay) {
    player = std::make_unique<Player>(game, *o.replay);
    player->Prepare();
  }
  result.startMessage = game.Start();
  // Runs before the recorder begins, so saved values changed here are part of what the recording
  // starts from.
  if (o.started) o.started(game);
  std::unique_ptr<Recorder> recorder;
  if (o.record) {
    recorder = std::make_unique<Recorder>(game, *o.record);
    recorder->Begin(o.mission);
  }
  std::unique_ptr<Autopilot> pilot;
  // A replay shuts the pilot out: the recording already holds the run's inputs, and a live pilot
  // would add its own to them.
  if (o.autoplay && !o.replay) {
    pilot = std::make_unique<Autopilot>(game, o.novicePilot ? Autopilot::Skill::Novice : Autopilot::Skill::Expert);
    pilot->playCampaign = !o.stopAfterMission;
    if (o.setUpPilot) o.setUpPilot(*pilot);
    if (recorder) recorder->Listen(*pilot);
  }
  MissionReporter reporter(game, o.report);
  const int mission = o.replay ? o.replay->mission : o.mission;
  if (mission >= 0) {
    // This tick comes before the loop, unseen by the reporter. Recorded and replayed runs both
    // make it, so their tick numbers agree.
    game.scene.Tick();
    game.StartMission(mission);
  }
  double limit = o.maxSeconds;
  // With no limit given, a chosen mission gets 3600 s even under autoplay, autoplay from the home
  // screen 21600 s, and a plain run 60 s.
  if (limit <= 0)
    limit = mission >= 0 ? MISSION_LIMIT_SECONDS : o.autoplay ? CAMPAIGN_LIMIT_SECONDS : IDLE_LIMIT_SECONDS;
  for (;;) {
    // A replay ends by its recorded tick count alone: the time limit is not consulted and timedOut
    // stays false.
    if (player) {
      if (player->Finished()) break;
    } else if (game.scene.time.unscaledTime >= limit) {
      result.timedOut = true;
      break;
    }
    if (game.scene.quitRequested) break;
    if (pilot) pilot->Step();
    if (o.beforeTick) o.beforeTick(game);
    if (player) player->BeforeTick();
    // The stopwatch wraps the scene's tick alone, so the rest of RunFrame and the callbacks around
    // it don't show in the timings.
    game.RunFrame(game.scene.time.fixedDeltaTime, [&] {
      reporter.BeforeTick();
      game.scene.Tick();
      reporter.AfterTick();
    });
    if (o.afterTick && !o.afterTick(game, pilot.get())) break;
    if (o.stopAfterMission && reporter.reported > 0) break;
    // The end of the campaign stops only an open run: an explicit maxSeconds or a chosen mission
    // keeps it going.
    if (pilot && pilot->CampaignDone() && o.maxSeconds <= 0 && mission < 0) break;
  }
  // Comes before the results are copied, so a mission cut short is included in the count and in
  // lastResult.
  reporter.Finish();
  if (recorder) recorder->End();
  if (player) result.error = player->error;
  result.missions = reporter.reported;
  result.lastResult = reporter.lastResult;
  game.prefs.Save();
  return result;
}

// ---------------------------------------------------------------- soak checks

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "enemies/EnemyHandler.h"
#include "enemies/NormalBoss.h"
#include "engine/Preferences.h"
#include "game/GameConstants.h"
#include "player/DronesManager.h"

using eng::GameObject;
using eng::Preferences;

double ResidentMB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  // The second field is resident pages, taken as 4096 bytes each: 25600 pages make 100 MB.
  return n == 2 ? static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0) : 0;
}

SoakMonitor::SoakMonitor(Game& game) : game_(game) {}

void SoakMonitor::AfterTick(int missionsEnded) {
  if (missionsEnded == seen_) return;
  seen_ = missionsEnded;
  Sample();
  CheckProgress();
  bool settle = false;
  // A fixed warm-up settles at exactly that count. Otherwise the monitor notes the count at which
  // every boss medal is held and waits LAST_MISSION more: all won at 12 with 10 missions would
  // settle at 22. Both tests use equality, so they rely on the count rising by one at a time.
  if (warmupMissions > 0) {
    settle = seen_ == warmupMissions;
  } else if (settledAt_ < 0) {
    if (wonAllAt_ < 0) {
      bool all = true;
      for (int n = 1; n <= LAST_MISSION; ++n) all = all && game_.prefs.GetInt(LevelKey("killBossLvl", n), 0) == 1;
      if (all) wonAllAt_ = seen_;
    }
    settle = wonAllAt_ >= 0 && seen_ == wonAllAt_ + LAST_MISSION;
  }
  // Copies what Sample has just measured, so Sample must run first.
  if (settle) {
    settledAt_ = seen_;
    settled = sizes;
    rssSettledMB = rssMB;
  }
}

void SoakMonitor::Sample() {
  ++samples;
  sizes.clear();
  GameController* gc = game_.gc;
  PlayerController* p = game_.player;
  if (!gc) return;
  sizes.push_back({"enemyListHeli", gc->enemyListHeli.size()});
  sizes.push_back({"enemyListJet", gc->enemyListJet.size()});
  sizes.push_back({"enemyListVehicle", gc->enemyListVehicle.size()});
  sizes.push_back({"explosionList", gc->explosionList.size()});
  sizes.push_back({"coinList", gc->coinList.size()});
  sizes.push_back({"effectCoinList", gc->effectCoinList.size()});
  if (p) {
    sizes.push_back({"helicopter bulletList", p->bulletList.size()});
    if (p->drones1) sizes.push_back({"drone 1 bulletList", p->drones1->bulletList.size()});
    if (p->drones2) sizes.push_back({"drone 2 bulletList", p->drones2->bulletList.size()});
  }
  if (auto* holder = game_.scene.FindWithTag("EAmmo")) sizes.push_back({"enemy bullets", holder->children().size()});
  if (auto* holder = game_.scene.FindWithTag("EAmmo2")) sizes.push_back({"enemy rockets", holder->children().size()});
  // Keeps the longest list, not the sum, so the figure follows the growth of a single list and not
  // the number of enemies.
  if (checkEnemyLists) {
    size_t lists = 0;
    auto add = [&](GameObject* o) {
      if (!o) return;
      for (auto* e : o->GetComponentsInChildren<EnemyHandler>(true)) {
        lists = std::max(lists, e->bulletList.size());
        if (auto* nb = dynamic_cast<NormalBoss*>(e)) lists = std::max(lists, nb->rocketList.size());
      }
    };
    for (auto* list : {&gc->enemyListHeli, &gc->enemyListJet, &gc->enemyListVehicle})
      for (GameObject* o : *list) add(o);
    add(gc->normalBoss);
    add(gc->normalBoss2);
    add(gc->bigBoss);
    for (const MissionScene& m : gc->missions) add(m.scenery);  // the towers
    sizes.push_back({"longest enemy bulletList", lists});
  }
  rssMB = ResidentMB();
}

void SoakMonitor::CheckProgress() {
  // Linear in the keys (a save may hold very many): each is found by hashing, never by a search.
  auto check = [&](const std::vector<Preferences::Entry>& entries, const char* where) {
    // The views point into the entries' own keys, so this set must not outlive the call.
    std::unordered_set<std::string_view> present;
    present.reserve(entries.size());
    for (const auto& e : entries) {
      present.insert(e.key);
      if (e.isFloat || e.key == "lastLvl" || e.key == "firstTimeToPlay" || e.key == "music" || e.key == "sound")
        continue;
      // The first sight of a key sets its mark. After 3 and 5, a 4 is reported and the mark stays
      // at 5, so it is reported again at each check until the value is back to 5.
      const auto [it, added] = progress_.try_emplace(e.key, e.intValue);
      if (added) continue;
      if (e.intValue < it->second)
        problems.push_back(std::string(where) + ": " + e.key + " went back from " + std::to_string(it->second) +
                           " to " + std::to_string(e.intValue));
      else
        it->second = e.intValue;
    }
    for (const auto& [key, value] : progress_)
      if (!present.count(key)) problems.push_back(std::string(where) + ": " + key + " is gone");
  };
  // Memory goes first and raises the marks to the current values, so the pass over the disk also
  // catches a file that lags behind the game.
  check(game_.prefs.Entries(), "in play");
  if (!game_.options.dataDir.empty()) {
    // What a restart would find on disk.
    game_.prefs.Save();
    Preferences disk(game_.options.dataDir);
    disk.Load();
    check(disk.Entries(), "on disk");
  }
}

std::vector<std::string> SoakMonitor::Finish() {
  std::vector<std::string> out = problems;
  // If the last sample is the settled one, both sides of the comparison are the same and would
  // pass without proving anything. Problems found along the way are still returned.
  if (settledAt_ < 0 || seen_ == settledAt_) {
    out.push_back("only " + std::to_string(seen_) + " missions flown: too short to tell whether anything grows");
    return out;
  }
  for (const auto& [name, now] : sizes) {
    for (const auto& [n, then] : settled) {
      if (n != name) continue;
      // A rare busy moment may add a member or two; a pool that keeps growing won't stay inside this.
      const size_t allowed = then + then / 4 + 8;
      // 40 members after the warm-up allow 40 + 10 + 8 = 58, so 59 is reported; an empty list may
      // grow to 8.
      if (now > allowed)
        out.push_back(name + " keeps growing: " + std::to_string(then) + " after the warm-up, " + std::to_string(now) +
                      " at the end");
    }
  }
  // A settled reading of 0 means memory couldn't be measured, and the check is skipped. With 200
  // MB settled and the default slack, growth is reported above 224 MB.
  if (rssSettledMB > 0 && rssMB > rssSettledMB + rssSlackMB)
    out.push_back("resident memory grew from " + std::to_string(static_cast<int>(rssSettledMB)) + " MB to " +
                  std::to_string(static_cast<int>(rssMB)) + " MB");
  return out;
}
