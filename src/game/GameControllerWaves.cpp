// The wave scripts: the training's own, and the one every other mission runs from its entry in
// the mission table (game/Missions.cpp). Both are phase loops over the same few building blocks.
#include "enemies/EnemySoldier.h"
#include "game/GameController.h"

using namespace eng;

namespace {

// The locals of one run of a wave script and the steps it is built from. Lives in the script's
// own frame, so a burst awaited as a step can count into it.
struct Wave {
  GameController& gc;
  bool countsAmount;  // the training mission never counts into enemyAmount
  int phase = 1;
  int phaseLimit;
  int enemyCount = 0;
  int escorts = 0;             // main-stream enemies sent along with the last boss
  int count = 0;               // enemies of the current burst
  int lastParachutistAt = -1;  // the enemy count of the last parachutist send

  Wave(GameController& controller, bool counts, int limit) : gc(controller), countsAmount(counts), phaseLimit(limit) {}

  std::vector<GameObject*>& List(Pool p) {
    switch (p) {
      case Pool::Heli:
        return gc.enemyListHeli;
      case Pool::Jet:
        return gc.enemyListJet;
      default:
        return gc.enemyListVehicle;
    }
  }

  void Grow(Pool p) {
    switch (p) {
      case Pool::Heli:
        gc.CreateNewEnemy(gc.enemyPrefabHeli, gc.enemyHolderHeli, gc.enemyListHeli);
        break;
      case Pool::Jet:
        gc.CreateNewEnemy(gc.enemyPrefabJet, gc.enemyHolderJet, gc.enemyListJet);
        break;
      case Pool::Vehicle:
        gc.CreateNewEnemy(gc.enemyPrefabVehicle, gc.enemyHolderVehicle, gc.enemyListVehicle);
        break;
    }
  }

  void CountOne() {
    if (countsAmount) ++gc.enemyAmount;
  }

  // Puts an object into play and counts it, but only if it really comes: the kill-all medal
  // compares kills with enemyAmount, so a re-send of an enemy still in play is no new enemy.
  void Enter(GameObject* obj) {
    if (!obj || obj->activeInHierarchy()) return;
    obj->SetActive(true);
    if (obj->activeInHierarchy()) CountOne();
  }

  // The last free member, walking from the end; null when every member is in play.
  GameObject* FreeMember(Pool p) {
    std::vector<GameObject*>& list = List(p);
    for (size_t i = list.size(); i-- > 0;)
      if (list[i] && !list[i]->activeInHierarchy()) return list[i];
    return nullptr;
  }

  // Spawn step: one enemy into play and counted, or, with every member busy, one more
  // (inactive) member for the next step and nothing counted.
  void Spawn(Pool p, int& counter) {
    SendWaitingParachutist();
    if (GameObject* enemy = FreeMember(p)) {
      enemy->SetActive(true);
      ++counter;
      CountOne();
    } else {
      Grow(p);
    }
  }

  // Plain spawn step of the training mission: a busy pool brings nothing and does not grow.
  void SpawnPlain(Pool p, int* counter = nullptr) {
    if (GameObject* enemy = FreeMember(p)) {
      enemy->SetActive(true);
      if (counter) ++*counter;
    }
  }

  // Member 0 is sent whatever its state; still in play, it stays as it is.
  void First(Pool p) {
    std::vector<GameObject*>& list = List(p);
    if (!list.empty()) Enter(list[0]);
  }

  void Boss(GameObject* boss) { Enter(boss); }

  static void Show(GameObject* obj) {
    if (obj) obj->SetActive(true);
  }

  // Some missions stop sending the parachutist once all are home. The scene has one
  // parachutist: a send while it is still drifting waits for it to be gone, or that rescue
  // would never come. A step that runs again at the same count (its pool was full) is no new
  // send: queued, it would bring a sixth, and the rescue medal asks for exactly five.
  void Parachutist(bool limited = false) {
    if (limited && gc.parachutistAmount >= PARACHUTISTS_PER_MISSION) return;
    if (!gc.parachutist || enemyCount == lastParachutistAt) return;
    lastParachutistAt = enemyCount;
    if (gc.parachutist->activeInHierarchy())
      ++gc.parachutistsWaiting;
    else
      Show(gc.parachutist);
  }

  void SendWaitingParachutist() {
    if (gc.parachutistsWaiting == 0 || !gc.parachutist || gc.parachutist->activeInHierarchy()) return;
    --gc.parachutistsWaiting;
    Show(gc.parachutist);
  }

  static void Bonus(std::vector<GameObject*>& coins, size_t entry) {
    if (entry < coins.size()) Show(coins[entry]);
  }

  // Entries from the last down to `first`.
  static void AllFrom(std::vector<GameObject*>& list, size_t first) {
    for (size_t i = list.size(); i-- > first;) Show(list[i]);
  }

  static void All(std::vector<GameObject*>& list) { AllFrom(list, 0); }

  void Towers(std::vector<GameObject*>& towers) {
    for (size_t i = towers.size(); i-- > 0;) {
      GameObject* tower = towers[i];
      // One still standing from an earlier cycle keeps its place in the scenery and its count.
      if (!tower || tower->activeInHierarchy()) continue;
      // Switched on first: a tower that never stood in play finds its sprite only then.
      Enter(tower);
      if (auto* soldier = tower->GetComponent<EnemySoldier>()) soldier->SetStartPosAndEndPos();
    }
  }

  // Exactly n enemies of a pool, one per interval; a step that only grew the pool costs one
  // more step. The interval is read at each wait.
  Routine Burst(Pool p, int n, const float& interval) {
    co_await Wait(interval);
    count = 0;
    do {
      Spawn(p, count);
      co_await Wait(interval);
    } while (count < n);
  }

  void PhaseCheck() {
    if (enemyCount == phaseLimit) ++phase;
  }
};

// The scene part whose scenery and set pieces a mission flies over: its own, or the one it borrows.
MissionScene* Flown(std::vector<MissionScene>& missions, MissionScene& m) {
  const int of = m.mission->sceneryOf;
  if (of < 0 || static_cast<size_t>(of) >= missions.size()) return &m;
  return &missions[static_cast<size_t>(of)];
}

}  // namespace

// ---------------------------------------------------------------- the training

Routine GameController::TrainingWaves() {
  MissionScene& m = missions[static_cast<size_t>(mapLevel)];
  MissionScene* flown = Flown(missions, m);
  Wave w(*this, false, m.mission->cycleLength);
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Heli, w.enemyCount);
      if (w.enemyCount == w.phaseLimit) {
        w.phase = 2;
        w.phaseLimit = 2;
        w.enemyCount = 0;
        co_await Wait(m.burstInterval);
        w.First(Pool::Jet);
      }
      co_await Wait(m.mainInterval);
    } else if (w.phase == 2) {
      co_await Wait(m.mainInterval);
      if (w.enemyCount < w.phaseLimit) {
        w.SpawnPlain(Pool::Heli, &w.enemyCount);
      } else {
        Wave::All(flown->bonusStrips);
        w.phase = 3;
        w.phaseLimit = 2;
        w.enemyCount = 0;
        co_await Wait(7.5);
      }
    } else {
      if (w.enemyCount < w.phaseLimit) w.First(Pool::Jet);
      ++w.enemyCount;
      co_await Wait(m.mainInterval);
      w.SpawnPlain(Pool::Heli);
      // Past the second pass the count only grows, so the big boss comes once.
      if (w.enemyCount == w.phaseLimit) Wave::Show(bigBoss);
    }
  }
}

// ---------------------------------------------------------------- every other mission

// Phase 1 is the main stream with the table's events keyed by its count; once a cycle's worth
// has come, phase 2 shows every bonus strip and the finale takes over: one boss; a first boss
// then, once it is down, a second cycle and the second boss; or cycles until both rocket bosses
// fell, both of them again, the big boss, and the main stream on for good (phase 4). A last
// rocket boss brings its escort with it where the mission asks for one (phase 5).
Routine GameController::MissionWaves(int number) {
  MissionScene& m = missions[static_cast<size_t>(number)];
  const Mission& plan = *m.mission;
  MissionScene* flown = Flown(missions, m);
  Wave w(*this, true, plan.cycleLength);
  auto rocketBoss = [this](RocketBoss which) { return which == RocketBoss::First ? normalBoss : normalBoss2; };
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(plan.mainPool, w.enemyCount);
      for (const WaveEvent& event : plan.events) {
        if (event.at != w.enemyCount) continue;
        for (const Step& step : event.steps) {
          switch (step.kind) {
            case StepKind::None:
              break;
            case StepKind::Parachutist:
              w.Parachutist(plan.parachutistsStopWhenAllHome);
              break;
            case StepKind::BonusStrip:
              Wave::Bonus(flown->bonusStrips, static_cast<size_t>(step.index));
              break;
            case StepKind::BonusStripsFrom:
              Wave::AllFrom(flown->bonusStrips, static_cast<size_t>(step.index));
              break;
            case StepKind::Obstacles:
              Wave::All(flown->obstacles);
              break;
            case StepKind::Towers:
              w.Towers(flown->towers);
              break;
            case StepKind::Burst:
              co_await w.Burst(plan.burstPool, plan.burstSize, m.burstInterval);
              break;
            case StepKind::First:
              w.First(step.pool);
              break;
            case StepKind::Wait:
              co_await Wait(step.seconds);
              break;
            case StepKind::WaitBurstInterval:
              co_await Wait(m.burstInterval);
              break;
            case StepKind::NextRocketBoss:
              w.Boss(rocketBoss(firstBossDown ? RocketBoss::Second : RocketBoss::First));
              break;
          }
        }
      }
      w.PhaseCheck();
      co_await Wait(m.mainInterval);
    } else if (w.phase == 2) {
      Wave::All(flown->bonusStrips);
      if (plan.finale != Finale::TwinsThenBigBoss) {
        w.phase = 3;
        co_await Wait(plan.bossWait);
      } else if (firstBossDown && secondBossDown) {
        // Cleared before the twins come, so each of their deaths raises one flag again.
        firstBossDown = false;
        secondBossDown = false;
        co_await Wait(plan.bossWait);
        w.phase = 3;
        w.Boss(normalBoss);
        w.Boss(normalBoss2);
      } else {
        w.enemyCount = 0;
        w.phase = 1;  // the next cycle starts at once
      }
    } else if (w.phase == 3) {
      switch (plan.finale) {
        case Finale::Training:
        case Finale::OneBoss:
          w.Boss(rocketBoss(plan.boss));
          if (plan.escortPace <= 0) co_return;
          w.phase = 5;
          break;
        case Finale::BossThenSecondBoss:
          if (firstBossDown) {
            w.Boss(normalBoss2);
            if (plan.escortPace <= 0) co_return;
            w.phase = 5;
            break;
          }
          // Looked at again every 2 s while it lives; a boss still in play is not counted again.
          w.Boss(normalBoss);
          co_await Wait(2);
          if (firstBossDown) {
            w.phase = 1;
            w.phaseLimit = plan.secondCycleLength > 0 ? plan.secondCycleLength : plan.cycleLength;
            w.enemyCount = 0;
          }
          break;
        case Finale::TwinsThenBigBoss:
          co_await Wait(2);
          if (firstBossDown && secondBossDown) {
            w.Boss(bigBoss);
            w.phase = 4;
          }
          break;
      }
    } else if (w.phase == 4) {
      w.Spawn(plan.mainPool, w.enemyCount);
      co_await Wait(m.mainInterval);
    } else {
      // The last boss's escort: the boss comes first, alone for one escort interval.
      co_await Wait(m.mainInterval * plan.escortPace);
      w.Spawn(plan.mainPool, w.escorts);
    }
  }
}
