#pragma once
// Every screen, popup and in-game moment a player meets, each reached the way a player reaches
// it (taps on buttons, keys, holding the touch). The screenshot tool photographs each stop; the
// layout test measures each stop at every screen shape.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "game/Economy.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

namespace tour {

struct Stop {
  std::string name;
  std::function<void(Game&, Autopilot&)> play;  // brings a freshly started game to the moment
};

// Runs the game; with `flying`, the autopilot flies while a mission is in the air.
inline void Run(Game& g, Autopilot& pilot, double seconds, bool flying = false) {
  const int n = static_cast<int>(std::lround(seconds * 60));
  for (int i = 0; i < n; ++i) {
    if (flying && g.InMission()) pilot.Step();
    g.scene.Tick();
  }
}

inline void Tap(Game& g, Autopilot& pilot, const std::string& path) {
  if (!g.Tap(path)) std::fprintf(stderr, "no button to tap at %s\n", path.c_str());
  Run(g, pilot, 0.7);
}

// The saved progress of a player some way into the game. With `longNumbers`, every total and
// score has as many digits as a long-time player's, so that texts show at their widest.
inline void Returning(Game& g, bool longNumbers) {
  using CC = GameConstants;
  g.prefs.SetInt(CC::FIRST_TIME_PLAY, 0);
  g.prefs.SetFloat(CC::COIN, longNumbers ? 888888 : 3450);
  g.prefs.SetFloat(CC::DIAMOND, longNumbers ? 8888 : 12);
  g.prefs.SetInt(CC::ARMOR_LEVEL, longNumbers ? 10 : 4);
  g.prefs.SetInt(CC::PLAYER_GUN_LEVEL, longNumbers ? 8 : 3);
  g.prefs.SetInt(CC::DRONES_LEVEL, longNumbers ? 10 : 2);
  if (longNumbers) g.prefs.SetInt(CC::BEST_SCORE, 88888);
  for (int n = 1; n <= 3; ++n) g.prefs.SetInt(LevelKey(CC::UNLOCKED_LEVEL, n), 1);
  g.prefs.SetInt(CC::LAST_LEVEL, 3);
}

inline void Fly(Game& g, Autopilot& pilot, int mission, double seconds) {
  Run(g, pilot, 0.5);
  g.StartMission(mission);
  Run(g, pilot, 1.0);
  g.PressTouch();
  Run(g, pilot, seconds, true);
}

// The in-game display with its widest figures.
inline void LongDisplay(Game& g, bool longNumbers) {
  if (!longNumbers) return;
  g.ui->scoreText->text = "88888";
  g.ui->coinText->text = "8888";
  g.ui->rescueText->text = "5/5";
}

// "05-tutorial-1": built by appending (GCC 12 warns wrongly about chains of string +).
inline std::string Numbered(int order, const char* what, int n) {
  std::string s = order < 10 ? "0" : "";
  s += std::to_string(order);
  s += what;
  s += std::to_string(n);
  return s;
}

inline std::vector<Stop> Stops(bool longNumbers) {
  const bool L = longNumbers;
  std::vector<Stop> stops = {
      {"01-home", [](Game& g, Autopilot& p) { Run(g, p, 1.0); }},
      {"02-home-privacy",
       [](Game& g, Autopilot& p) {
         Run(g, p, 0.5);
         Tap(g, p, "Home/Privacy");
       }},
      {"03-home-rate-us-failed",
       [](Game& g, Autopilot& p) {
         Run(g, p, 0.5);
         g.ui->rateUsUrl = "https://";  // refused, as when no browser takes it
         Tap(g, p, "Home/RateUs");
       }},
      {"04-exit-panel",
       [](Game& g, Autopilot& p) {
         Run(g, p, 0.5);
         Tap(g, p, "Home/Quit");
       }},
  };
  for (int page = 0; page < 4; ++page)
    stops.push_back({Numbered(5 + page, "-tutorial-", page + 1), [page](Game& g, Autopilot& p) {
                       Run(g, p, 0.5);
                       Tap(g, p, "Home/TapToStart");
                       for (int k = 0; k < page; ++k) Tap(g, p, "Tutorials/Page" + std::to_string(k));
                     }});
  stops.push_back({"09-tutorial-4-from-home", [L](Game& g, Autopilot& p) {
                     Returning(g, L);
                     Run(g, p, 0.5);
                     Tap(g, p, "Home/Tutorial");
                     for (int k = 0; k < 3; ++k) Tap(g, p, "Tutorials/Page" + std::to_string(k));
                   }});
  stops.push_back({"10-options", [](Game& g, Autopilot& p) {
                     Run(g, p, 0.5);
                     Tap(g, p, "Home/Options");
                   }});
  auto toMap = [L](Game& g, Autopilot& p) {
    Returning(g, L);
    Run(g, p, 0.5);
    Tap(g, p, "Home/TapToStart");
    Run(g, p, 0.3);
  };
  stops.push_back({"11-map", toMap});
  stops.push_back({"12-map-locked", [toMap](Game& g, Autopilot& p) {
                     toMap(g, p);
                     Tap(g, p, "Map/Chart/Marker5");
                   }});
  stops.push_back({"13-map-shop", [toMap](Game& g, Autopilot& p) {
                     toMap(g, p);
                     Tap(g, p, "Map/Shop");
                   }});
  auto toHangar = [toMap](Game& g, Autopilot& p) {
    toMap(g, p);
    Tap(g, p, "Map/Play");
  };
  stops.push_back({"14-hangar", toHangar});
  stops.push_back({"15-hangar-supply-drop-taken", [toHangar](Game& g, Autopilot& p) {
                     toHangar(g, p);
                     // Taken ten hours ago: the crate counts down to the next drop.
                     constexpr std::int64_t NOW = 1'800'000'000;
                     g.ui->localClock = [] { return NOW; };
                     g.prefs.SetInt(GameConstants::LAST_SUPPLY_DROP, static_cast<int>(NOW / 60 - 600));
                     Tap(g, p, "Hangar/Shop");
                   }});
  stops.push_back({"16-hangar-refused", [toHangar](Game& g, Autopilot& p) {
                     toHangar(g, p);
                     // Short of coins for armour and gun; the drones are at their limit.
                     g.prefs.SetFloat(GameConstants::COIN, 5);
                     g.prefs.SetInt(GameConstants::ARMOR_LEVEL, 9);
                     g.prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, 2);
                     g.prefs.SetInt(GameConstants::DRONES_LEVEL, 10);
                     g.ui->SwitchToHangar();
                     for (const char* row : {"ARMORRow", "GUNRow", "DRONESRow"})
                       g.Tap(std::string("Hangar/") + row + "/Upgrade");
                     Run(g, p, 0.2);
                   }});
  stops.push_back({"17-before-touch", [](Game& g, Autopilot& p) {
                     Run(g, p, 0.5);
                     g.StartMission(1);
                     Run(g, p, 1.0);
                   }});
  stops.push_back({"18-flight", [L](Game& g, Autopilot& p) {
                     Returning(g, L);
                     Fly(g, p, 1, 8);
                     LongDisplay(g, L);
                   }});
  stops.push_back({"19-pause", [L](Game& g, Autopilot& p) {
                     Returning(g, L);
                     Fly(g, p, 1, 6);
                     LongDisplay(g, L);
                     g.HandleKey({eng::Key::Escape, true});
                     Run(g, p, 0.3);
                   }});
  stops.push_back({"20-victory", [L](Game& g, Autopilot& p) {
                     Returning(g, L);
                     Fly(g, p, 1, 3);
                     LongDisplay(g, L);
                     g.gc->Victory();
                     Run(g, p, 2.2);
                   }});
  stops.push_back({"24-at-the-ceiling", [L](Game& g, Autopilot& p) {
                     Returning(g, L);
                     g.prefs.SetInt(GameConstants::DRONES_LEVEL, 10);  // both drones
                     Run(g, p, 0.5);
                     g.StartMission(1);
                     Run(g, p, 1.0);
                     g.PressTouch();  // held all the way up
                     Run(g, p, 4.0);
                     LongDisplay(g, L);
                   }});
  auto results = [L](bool won) {
    return [L, won](Game& g, Autopilot& p) {
      Returning(g, L);
      Fly(g, p, 2, 3);
      g.player->dead = !won;
      g.gc->won = won;
      g.gc->enemyScore = L ? 8888 : 140;
      g.gc->bossScore = won ? (L ? 888 : 300) : 0;
      g.gc->rescueScore = L ? 50 : 20;
      g.gc->enemiesKilled = L ? 188 : 16;
      g.gc->enemyAmount = L ? 188 : 20;
      g.gc->parachutistAmount = L ? 5 : 2;
      // A first win: the boss medal with it, and the rescue medal too with the long numbers.
      if (won) {
        g.prefs.SetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, 2), 1);
        if (L) g.prefs.SetInt(LevelKey(GameConstants::RESCUE_MEDAL, 2), 1);
        g.gc->reward = economy::RewardFor(2, {}, {true, L, false});
      }
      g.ui->GameOver();
      Run(g, p, 1.0);
    };
  };
  stops.push_back({"21-results-won", results(true)});
  stops.push_back({"22-results-failed", results(false)});
  stops.push_back({"23-results-training", [](Game& g, Autopilot& p) {
                     Run(g, p, 0.5);
                     g.StartMission(0);
                     Run(g, p, 1.0);
                     g.ui->GameOver();
                     Run(g, p, 1.0);
                   }});
  for (int m = 0; m <= 6; ++m)
    stops.push_back({Numbered(30 + m, "-mission-", m), [m, L](Game& g, Autopilot& p) {
                       if (m > 0) Returning(g, L);
                       Fly(g, p, m, 24);
                       LongDisplay(g, L);
                     }});
  // Explosions over each scenery at four ages of their short life, in the air and by the road:
  // the blast must read on every sky and every ground.
  for (int m = 1; m <= 6; ++m)
    stops.push_back({Numbered(40 + m, "-explosion-", m), [m](Game& g, Autopilot& p) {
                       Fly(g, p, m, 4);
                       GameController* gc = g.gc;
                       const float x = g.scene.LeftEdge() + g.scene.VisibleWidth() * 0.3f;
                       const float ages[] = {0.4f, 0.25f, 0.12f, 0.05f, 0};
                       for (int i = 0; i < 4; ++i) {
                         gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, gc->explosionPrefab, gc->explosionHolder,
                                          {x + 3.5f * static_cast<float>(i), i % 2 ? -2.6f : 1.5f, 0});
                         Run(g, p, ages[i] - ages[i + 1]);
                       }
                     }});
  return stops;
}

}  // namespace tour
