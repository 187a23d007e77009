// The seven wave scripts. Each mission is a phase loop over the same few building blocks, and
// phase 1 of missions 1 to 6 is its event table written out as a switch on the enemy count.
#include "enemies/EnemySoldier.h"
#include "game/GameController.h"

using namespace eng;

namespace {

enum class Pool { Heli, Jet, Vehicle };

// The locals of one run of a wave script and the steps it is built from. Lives in the script's
// own frame, so a burst awaited as a step can count into it.
struct Wave {
  GameController& gc;
  bool countsAmount;  // the training mission never counts into enemyAmount
  int phase = 1;
  int phaseLimit;
  int enemyCount = 0;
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

  // Missions 5 and 6 stop sending the parachutist once all five are home. The scene has one
  // parachutist: a send while it is still drifting waits for it to be gone, or that rescue
  // would never come. A step that runs again at the same count (its pool was full) is no new
  // send: queued, it would bring a sixth, and the rescue medal asks for exactly five.
  void Parachutist(bool limited = false) {
    if (limited && gc.parachutistAmount > 4) return;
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

}  // namespace

// ---------------------------------------------------------------- mission 0: training

Routine GameController::SetUpLevel_0() {
  Wave w(*this, false, 6);
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Heli, w.enemyCount);
      if (w.enemyCount == w.phaseLimit) {
        w.phase = 2;
        w.phaseLimit = 2;
        w.enemyCount = 0;
        co_await Wait(enemyRespawnJet_level0);
        w.First(Pool::Jet);
      }
      co_await Wait(enemyRespawnHeli_level0);
    } else if (w.phase == 2) {
      co_await Wait(enemyRespawnHeli_level0);
      if (w.enemyCount < w.phaseLimit) {
        w.SpawnPlain(Pool::Heli, &w.enemyCount);
      } else {
        w.All(bonusCoin_level6);
        w.phase = 3;
        w.phaseLimit = 2;
        w.enemyCount = 0;
        co_await Wait(7.5);
      }
    } else {
      if (w.enemyCount < w.phaseLimit) w.First(Pool::Jet);
      ++w.enemyCount;
      co_await Wait(enemyRespawnHeli_level0);
      w.SpawnPlain(Pool::Heli);
      // Past the second pass the count only grows, so the big boss comes once.
      if (w.enemyCount == w.phaseLimit) Wave::Show(bigBoss);
    }
  }
}

// ---------------------------------------------------------------- mission 1

Routine GameController::SetUpLevel_1() {
  Wave w(*this, true, 21);
  auto& coins = bonusCoin_level1;
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Jet, w.enemyCount);
      switch (w.enemyCount) {
        case 1:
          Wave::Bonus(coins, 0);  // a first reward within seconds of the first touch
          break;
        case 3:
          w.Parachutist();
          break;
        case 8:
          w.Parachutist();
          Wave::AllFrom(coins, 1);
          break;
        case 13:
          w.Parachutist();
          co_await Wait(enemyRespawnHeli_level1);
          w.First(Pool::Heli);
          co_await Wait(1);
          Wave::Bonus(coins, 0);
          break;
        case 15:
          w.Parachutist();
          Wave::All(obstacles_level1);
          break;
        case 16:
          co_await Wait(enemyRespawnHeli_level1);
          w.First(Pool::Heli);
          break;
        case 19:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          break;
        default:
          break;
      }
      w.PhaseCheck();
      co_await Wait(enemyRespawnJet_level1);
    } else if (w.phase == 2) {
      Wave::All(coins);
      w.phase = 3;
      co_await Wait(4.5);
    } else {
      w.Boss(normalBoss);
      co_return;
    }
  }
}

// ---------------------------------------------------------------- mission 2

Routine GameController::SetUpLevel_2() {
  Wave w(*this, true, 25);
  auto& coins = bonusCoin_level2;
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Jet, w.enemyCount);
      switch (w.enemyCount) {
        case 4:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          break;
        case 5:
        case 14:
        case 18:
          co_await w.Burst(Pool::Heli, 3, enemyRespawnHeli_level2);
          break;
        case 9:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          Wave::Bonus(coins, 1);
          break;
        case 11:
          w.Parachutist();
          Wave::Bonus(coins, 2);
          Wave::Bonus(coins, 3);
          break;
        case 16:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          w.Towers(towers_level2);
          break;
        case 19:
          w.Parachutist();
          Wave::All(obstacles_level2);
          break;
        default:
          break;
      }
      w.PhaseCheck();
      co_await Wait(enemyRespawnJet_level2);
    } else if (w.phase == 2) {
      Wave::All(coins);
      w.phase = 3;
      co_await Wait(6.5);
    } else {
      w.Boss(normalBoss);
      co_return;
    }
  }
}

// ---------------------------------------------------------------- mission 3

Routine GameController::SetUpLevel_3() {
  Wave w(*this, true, 26);
  auto& coins = bonusCoin_level3;
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Heli, w.enemyCount);
      switch (w.enemyCount) {
        case 4:
        case 8:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          break;
        case 5:
        case 14:
          co_await w.Burst(Pool::Jet, 3, enemyRespawnJet_level3);
          break;
        case 11:
          w.Parachutist();
          Wave::Bonus(coins, 1);
          Wave::Bonus(coins, 2);
          break;
        case 16:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          w.Towers(towers_level3);
          break;
        case 18:
          w.Parachutist();
          w.First(Pool::Vehicle);
          co_await Wait(enemyRespawnJet_level3);
          w.First(Pool::Jet);
          break;
        case 19:
          Wave::All(obstacles_level3);
          co_await Wait(2);
          break;
        case 24:
          w.First(Pool::Vehicle);
          break;
        default:
          break;
      }
      w.PhaseCheck();
      co_await Wait(enemyRespawnHeli_level3);
    } else if (w.phase == 2) {
      Wave::All(coins);
      w.phase = 3;
      co_await Wait(6.5);
    } else {
      w.Boss(normalBoss2);
      co_return;
    }
  }
}

// ---------------------------------------------------------------- mission 4

Routine GameController::SetUpLevel_4() {
  Wave w(*this, true, 35);
  auto& coins = bonusCoin_level4;
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Heli, w.enemyCount);
      switch (w.enemyCount) {
        case 4:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          Wave::Bonus(coins, 1);
          break;
        case 5:
        case 14:
          co_await w.Burst(Pool::Vehicle, 2, enemyRespawnVehicle_level4);
          break;
        case 8:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          break;
        case 11:
          w.Parachutist();
          Wave::Bonus(coins, 0);
          w.Towers(towers_level4);
          break;
        case 16:
          w.Parachutist();
          Wave::All(obstacles_level4);
          co_await Wait(2);
          break;
        case 18:
          w.Parachutist();
          w.First(Pool::Jet);
          co_await Wait(enemyRespawnVehicle_level4);
          w.First(Pool::Vehicle);
          break;
        case 19:
          w.First(Pool::Vehicle);
          break;
        case 24:
          Wave::All(obstacles_level4);
          co_await Wait(2);
          break;
        default:
          break;
      }
      w.PhaseCheck();
      co_await Wait(enemyRespawnHeli_level4);
    } else if (w.phase == 2) {
      Wave::All(coins);
      w.phase = 3;
      co_await Wait(6.5);
    } else {
      w.Boss(normalBoss2);
      co_return;
    }
  }
}

// ---------------------------------------------------------------- mission 5: two bosses, two cycles

Routine GameController::SetUpLevel_5() {
  Wave w(*this, true, 26);
  auto& coins = bonusCoin_level5;
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Heli, w.enemyCount);
      switch (w.enemyCount) {
        case 3:
        case 7:
          w.Parachutist(true);
          Wave::Bonus(coins, 0);
          break;
        case 5:
        case 14:
          co_await w.Burst(Pool::Vehicle, 3, enemyRespawnVehicle_level5);
          break;
        case 11:
          w.Parachutist(true);
          Wave::Bonus(coins, 0);
          w.Towers(towers_level5);
          break;
        case 16:
          w.Parachutist(true);
          Wave::All(obstacles_level5);
          co_await Wait(2);
          break;
        case 18:
          w.Parachutist(true);
          w.First(Pool::Jet);
          co_await Wait(enemyRespawnVehicle_level5);
          w.First(Pool::Vehicle);
          break;
        case 19:
          w.First(Pool::Vehicle);
          break;
        case 24:
          Wave::All(obstacles_level5);
          co_await Wait(2);
          break;
        default:
          break;
      }
      w.PhaseCheck();
      co_await Wait(enemyRespawnHeli_level5);
    } else if (w.phase == 2) {
      Wave::All(coins);
      w.phase = 3;
      co_await Wait(6.5);
    } else {
      if (firstBossDown) {
        w.Boss(normalBoss2);
        co_return;
      }
      // Looked at again every 2 s while it lives; a boss still in play is not counted again.
      w.Boss(normalBoss);
      co_await Wait(2);
      if (firstBossDown) {
        w.phase = 1;
        w.phaseLimit = 26;
        w.enemyCount = 0;
      }
    }
  }
}

// ---------------------------------------------------------------- mission 6: cycles, twin bosses, big boss

Routine GameController::SetUpLevel_6() {
  Wave w(*this, true, 26);
  auto& coins = bonusCoin_level6;
  co_await Wait(3);
  for (;;) {
    if (w.phase == 1) {
      w.Spawn(Pool::Heli, w.enemyCount);
      switch (w.enemyCount) {
        case 4:
        case 8:
          w.Parachutist(true);
          Wave::Bonus(coins, 0);
          break;
        case 5:
        case 14:
          co_await w.Burst(Pool::Vehicle, 4, enemyRespawnVehicle_level6);
          break;
        case 11:
          w.Parachutist(true);
          Wave::Bonus(coins, 0);
          w.Towers(towers_level6);
          break;
        case 16:
          w.Parachutist(true);
          Wave::All(obstacles_level6);
          co_await Wait(2);
          break;
        case 18:
          w.Parachutist(true);
          Wave::Bonus(coins, 0);
          co_await Wait(enemyRespawnVehicle_level6);
          w.First(Pool::Vehicle);
          co_await Wait(enemyRespawnVehicle_level6);
          w.First(Pool::Vehicle);
          break;
        case 19:
          w.Boss(firstBossDown ? normalBoss2 : normalBoss);
          co_await Wait(3);
          break;
        case 24:
          Wave::All(obstacles_level6);
          co_await Wait(2);
          break;
        default:
          break;
      }
      w.PhaseCheck();
      co_await Wait(enemyRespawnHeli_level6);
    } else if (w.phase == 2) {
      Wave::All(coins);
      if (firstBossDown && secondBossDown) {
        // Cleared before the twins come, so each of their deaths raises one flag again.
        firstBossDown = false;
        secondBossDown = false;
        co_await Wait(6.5);
        w.phase = 3;
        w.Boss(normalBoss);
        w.Boss(normalBoss2);
      } else {
        w.enemyCount = 0;
        w.phase = 1;  // the next cycle starts at once
      }
    } else if (w.phase == 3) {
      co_await Wait(2);
      if (firstBossDown && secondBossDown) {
        w.Boss(bigBoss);
        w.phase = 4;
      }
    } else {
      w.Spawn(Pool::Heli, w.enemyCount);
      co_await Wait(enemyRespawnHeli_level6);
    }
  }
}
