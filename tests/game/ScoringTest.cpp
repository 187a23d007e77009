// Score, rescues and coins during a mission, and the end of a won mission: medals, unlock,
// sounds and the closing sequence.
#include "GameFixture.h"
#include "enemies/EnemyHandler.h"

using namespace gamefix;

TEST(Scoring, RescuesAndCoinsShowInTheDisplay) {
  GameScene g;
  auto* gc = g.gc;
  gc->mapLevel = 3;
  gc->enemyScore = 4;
  gc->Rescue();
  gc->Rescue();
  EXPECT_EQ(gc->parachutistAmount, 2);
  EXPECT_EQ(gc->rescueScore, 20);
  EXPECT_EQ(g.ui->rescueText->text, "2/5");
  EXPECT_EQ(g.ui->scoreText->text, "24");
  gc->bossScore = 100;
  gc->UpdateScore();
  EXPECT_EQ(g.ui->scoreText->text, "124");
  gc->UpdateCoin();
  gc->UpdateCoin();
  EXPECT_EQ(gc->coins, 20) << "a coin is worth 10 in mission 3";
  EXPECT_EQ(g.ui->coinText->text, "20");
}

TEST(Scoring, TrainingMissionCountsCoinsButNeverTouchesTheScore) {
  GameScene g;
  auto* gc = g.gc;
  gc->mapLevel = 0;
  g.ui->scoreText->text = "0";
  gc->enemyScore = 50;
  gc->UpdateScore();
  gc->Rescue();
  EXPECT_EQ(g.ui->scoreText->text, "0");
  gc->UpdateCoin();
  EXPECT_EQ(g.ui->coinText->text, "5");
}

TEST(Victory, WritesTheMedalsEarnedAndUnlocksTheNextMission) {
  struct Case {
    int mission, rescued, killed, amount;
    bool rescueMedal, killAllMedal;
  };
  const Case cases[] = {
      {3, 4, 10, 10, false, true},  // four rescued: no rescue medal
      {3, 5, 9, 10, true, false},   // one enemy got away: no kill-all medal
      {0, 0, 0, 0, false, true},    // training mission: unlocks 1 again
      {6, 5, 30, 30, true, true},   // the last mission unlocks a seventh
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mission " + std::to_string(c.mission));
    GameScene g;
    auto* gc = g.gc;
    gc->mapLevel = c.mission;
    gc->StartLevel();
    gc->enemyAmount = c.amount;  // as the script would have counted
    gc->parachutistAmount = c.rescued;
    gc->enemiesKilled = c.killed;
    gc->Victory();
    EXPECT_TRUE(gc->won);
    g.scene.RunTicks(1);  // stopped routines are let go at the next frame
    EXPECT_EQ(gc->RunningRoutines(), 1) << "the wave script is gone, only the closing runs";
    auto key = [&](const char* prefix, int n) { return g.prefs.GetInt(LevelKey(prefix, n), 0); };
    EXPECT_EQ(key(GameConstants::KILL_BOSS_MEDAL, c.mission), 1);
    EXPECT_EQ(key(GameConstants::RESCUE_MEDAL, c.mission), c.rescueMedal ? 1 : 0);
    EXPECT_EQ(key(GameConstants::KILL_ALL_ENEMY_MEDAL, c.mission), c.killAllMedal ? 1 : 0);
    EXPECT_EQ(key(GameConstants::UNLOCKED_LEVEL, c.mission + 1), 1);
    g.scene.RunTicks(3 * 60 * 15);  // long enough for a script to have sent something
    EXPECT_EQ(g.Activations("T1") + g.Activations("T2"), 0);
  }
}

// The kill-all medal asks that no enemy got away. Mission 6 never stops sending the big boss's
// escort, so some are always still coming in when it falls: those have not got away. The big
// boss itself, at 0 hit points and not yet switched off, is no enemy in play.
TEST(Victory, EnemiesStillInPlayWhenTheLastBossFallsHaveNotGotAway) {
  struct Case {
    const char* name;
    int killed, inPlay, amount;
    bool medal;
  };
  const Case cases[] = {
      {"all destroyed", 10, 0, 10, true},
      {"two still coming in", 8, 2, 10, true},
      {"one of the two got away", 8, 1, 10, false},
      {"three got away, two coming in", 5, 2, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameScene g(-1);
    auto* gc = g.gc;
    while (gc->enemyListHeli.size() < 3)
      gc->CreateNewEnemy(gc->enemyPrefabHeli, gc->enemyHolderHeli, gc->enemyListHeli);
    for (int i = 0; i < c.inPlay; ++i) gc->enemyListHeli[static_cast<size_t>(i)]->SetActive(true);
    gc->bigBoss->SetActive(true);
    gc->bigBoss->AddComponent<EnemyHandler>()->HP = 0;  // falling: Victory comes before the switch-off
    gc->mapLevel = 6;
    gc->enemyAmount = c.amount;
    gc->enemiesKilled = c.killed;
    gc->Victory();
    EXPECT_EQ(g.prefs.GetInt(LevelKey(GameConstants::KILL_ALL_ENEMY_MEDAL, 6), 0), c.medal ? 1 : 0);
  }
}

TEST(Victory, SoundsFollowTheirOwnSettings) {
  struct Case {
    int music, sound;
    int themeStops, rotorStops, jingles;
  };
  const Case cases[] = {{1, 1, 1, 1, 1}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 1}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("music " + std::to_string(c.music) + " sound " + std::to_string(c.sound));
    GameScene g;
    g.bank->gameplayTheme.Play();
    g.bank->chopGoingLoop.Play();
    g.prefs.SetInt(GameConstants::MUSIC, c.music);
    g.prefs.SetInt(GameConstants::SOUND, c.sound);
    g.gc->mapLevel = 2;
    g.gc->Victory();
    EXPECT_EQ(g.audio.Stops("gameplayTheme"), c.themeStops);
    EXPECT_EQ(g.audio.Stops("chopGoingLoop"), c.rotorStops);
    EXPECT_EQ(g.audio.Plays("victory"), c.jingles);
    EXPECT_EQ(g.audio.Playing("gameplayTheme"), c.themeStops == 0);
  }
}

TEST(Victory, ClosingSequenceKeepsItsTimesThroughAPause) {
  GameScene g;
  auto* gc = g.gc;
  g.heli->StartRoutine("Shoot");
  g.prefs.SetFloat(GameConstants::COIN, 1000);
  gc->mapLevel = 4;
  gc->coins = 35;
  gc->Victory();

  g.scene.RunTicks(60);
  g.scene.time.timeScale = 0;  // paused 1 s into the first wait
  g.scene.RunTicks(1000);
  g.scene.time.timeScale = 1;
  g.scene.RunTicks(29);
  EXPECT_FALSE(g.ui->victory->activeSelf());
  EXPECT_EQ(g.heli->rigid2D->constraints, eng::RigidbodyConstraints2D::None);
  const int shots = g.heli->shots;
  g.scene.RunTicks(1);  // 1.5 s of game time
  EXPECT_TRUE(g.ui->victory->activeSelf());
  EXPECT_EQ(g.heli->rigid2D->constraints, eng::RigidbodyConstraints2D::FreezePosition);
  g.scene.RunTicks(10);
  EXPECT_LE(g.heli->shots, shots + 1) << "the helicopter's gun has stopped";
  EXPECT_EQ(g.heli->RunningRoutines(), 0);

  g.scene.time.timeScale = 0;
  g.scene.RunTicks(500);
  g.scene.time.timeScale = 1;
  g.scene.RunTicks(79);  // 89 frames into the second wait
  EXPECT_FALSE(gc->gameOver);
  EXPECT_FALSE(g.ui->ToOver);
  EXPECT_FLOAT_EQ(g.prefs.GetFloat(GameConstants::COIN, 0), 1000);
  g.scene.RunTicks(1);
  EXPECT_TRUE(gc->gameOver);
  EXPECT_TRUE(g.ui->ToOver);
  EXPECT_TRUE(g.ui->fadeScreen->activeSelf());
  EXPECT_FLOAT_EQ(g.prefs.GetFloat(GameConstants::COIN, 0), 1035);
  EXPECT_EQ(gc->RunningRoutines(), 0);
}

// The end of a mission happens once: a second final boss brought down before the results
// neither restarts the closing nor plays the jingle again.
TEST(Victory, ASecondVictoryChangesNothing) {
  GameScene g;
  g.gc->mapLevel = 1;
  g.gc->Victory();
  g.scene.RunTicks(80);
  g.gc->Victory();
  EXPECT_EQ(g.audio.Plays("victory"), 1);
  g.scene.RunTicks(10);
  EXPECT_TRUE(g.ui->victory->activeSelf()) << "the banner at 1.5 s from the first victory";
  EXPECT_EQ(g.gc->RunningRoutines(), 1);
  g.scene.RunTicks(90);
  EXPECT_TRUE(g.gc->gameOver);
  EXPECT_TRUE(g.ui->ToOver);
  EXPECT_EQ(g.gc->RunningRoutines(), 0);
}
