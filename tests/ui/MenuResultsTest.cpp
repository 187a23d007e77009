// The results screen: totals, figures, the one best score, the training panel and the medals.
#include "MenuFixture.h"

class MenuResultsTest : public MenuFixture {
 protected:
  void Run(int mission, int enemy, int boss, int rescue, bool dead) {
    gc->mapLevel = mission;
    gc->enemyScore = enemy;
    gc->bossScore = boss;
    gc->rescueScore = rescue;
    player->dead = dead;
    ui->homeScreen->SetActive(false);
    ui->inGame->SetActive(true);
    ui->victory->SetActive(!dead);
  }
};

TEST_F(MenuResultsTest, AMapMissionShowsItsFiguresAndKeepsTheHighestScore) {
  struct Case {
    int storedBest;
    bool dead;
    const char *best, *headline;
  };
  // The run scores 100 + 500 + 30 = 630.
  const Case cases[] = {
      {0, true, "630", "MISSION FAILED!"},      // a failed run still raises the best score
      {629, false, "630", "MISSION COMPLETE"},  // the words of the in-game victory banner
      {630, false, "630", "MISSION COMPLETE"},
      {1000, true, "1000", "MISSION FAILED!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedBest);
    prefs.SetInt(GameConstants::BEST_SCORE, c.storedBest);
    prefs.SetFloat(GameConstants::COIN, 1035);
    prefs.SetFloat(GameConstants::DIAMOND, 7.5f);
    ui->notifyLevel_0->SetActive(true);
    Run(3, 100, 500, 30, c.dead);
    ui->SwitchToGameOver();
    EXPECT_FALSE(Active(ui->inGame));
    EXPECT_FALSE(Active(ui->victory));
    EXPECT_TRUE(Active(ui->overScreen));
    EXPECT_FALSE(Active(ui->notifyLevel_0));
    EXPECT_TRUE(Active(ui->notifyNormalLevel));
    EXPECT_EQ(ui->totalCoinInOver->text, "1035");
    EXPECT_EQ(ui->totalDiamondInOver->text, "7.5");
    EXPECT_EQ(ui->enemyKillBonus->text, "100");
    EXPECT_EQ(ui->bossBonus->text, "500");
    EXPECT_EQ(ui->rescueBonus->text, "30");
    EXPECT_EQ(ui->score->text, "630");
    EXPECT_EQ(ui->bestScore->text, c.best);
    EXPECT_EQ(GetInt(GameConstants::BEST_SCORE, -1), std::stoi(c.best));
    EXPECT_EQ(ui->missionResult->text, c.headline);
  }
}

// Only the training panel: the map missions' panel, with the headline and the medals on it,
// goes even when an earlier mission left it up.
TEST_F(MenuResultsTest, TheTrainingMissionShowsItsOwnPanelOnlyAndTouchesNoScore) {
  prefs.SetInt(GameConstants::BEST_SCORE, 40);
  ui->notifyNormalLevel->SetActive(true);
  Run(0, 900, 900, 900, true);
  ui->SwitchToGameOver();
  EXPECT_TRUE(Active(ui->overScreen));
  EXPECT_TRUE(Active(ui->notifyLevel_0));
  EXPECT_FALSE(Active(ui->notifyNormalLevel));
  EXPECT_EQ(GetInt(GameConstants::BEST_SCORE, -1), 40);
  for (eng::Text* t : {ui->enemyKillBonus, ui->bossBonus, ui->rescueBonus, ui->score, ui->bestScore})
    EXPECT_EQ(t->text, "-");
  EXPECT_EQ(ui->killBossMedal->sprite, nullptr);
}

TEST_F(MenuResultsTest, TheMedalsShownAreThoseStoredForThisMission) {
  struct Case {
    const char* name;
    int boss, rescue, all;  // stored for mission 2
    int mission;
    const eng::Sprite* const* expect[3];
  };
  const Case cases[] = {
      {"never won", 0, 0, 0, 2, {&starSpr, &starSpr, &starSpr}},
      {"won with every parachutist", 1, 1, 0, 2, {&killBossSpr, &rescueSpr, &starSpr}},
      {"all three", 1, 1, 1, 2, {&killBossSpr, &rescueSpr, &killAllSpr}},
      {"any value but 1 is not earned", 2, -1, 1, 2, {&starSpr, &starSpr, &killAllSpr}},
      {"another mission's medals", 1, 1, 1, 3, {&starSpr, &starSpr, &starSpr}},
  };
  eng::Image* medals[] = {ui->killBossMedal, ui->rescueMedal, ui->killAllMedal};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs.SetInt("killBossLvl2", c.boss);
    prefs.SetInt("rescueLvl2", c.rescue);
    prefs.SetInt("killAllLvl2", c.all);
    Run(c.mission, 10, 0, 0, true);  // a failed run still shows earlier medals
    ui->SwitchToGameOver();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(medals[i]->sprite, *c.expect[i]) << i;
      const eng::Vector2 size = medals[i]->gameObject->GetComponent<eng::RectTransform>()->size;
      EXPECT_EQ(size.x, (*c.expect[i])->width) << i;
      EXPECT_EQ(size.y, (*c.expect[i])->height) << i;
    }
  }
}

// The whole way from the hand-off at the end of a mission to the results screen.
TEST_F(MenuResultsTest, TheEndOfAMissionFadesToTheResultsWithTheRunsCoinsCredited) {
  prefs.SetFloat(GameConstants::COIN, 1000);
  gc->coins = 35;
  Run(1, 10, 0, 0, true);
  ui->GameOver();
  EXPECT_TRUE(ui->ToOver);
  RunFade();
  EXPECT_TRUE(Active(ui->overScreen));
  EXPECT_EQ(ui->totalCoinInOver->text, "1035");
  EXPECT_EQ(ui->missionResult->text, "MISSION FAILED!");
  EXPECT_EQ(Plays("menuTheme"), 1);
}

// However many times a mission's end asks for it (a death and a victory both close a run),
// its coins are credited once; the next mission hands off afresh.
TEST_F(MenuResultsTest, TheHandOffHappensOncePerMission) {
  prefs.SetFloat(GameConstants::COIN, 1000);
  gc->coins = 110;
  Run(2, 10, 0, 0, true);
  ui->GameOver();
  RunFade();
  ui->GameOver();
  EXPECT_FALSE(ui->ToOver);
  EXPECT_FALSE(Active(ui->fadeScreen)) << "no second fade";
  EXPECT_FLOAT_EQ(GetFloat(GameConstants::COIN, 0), 1110);
  EXPECT_EQ(ui->totalCoinInOver->text, "1110");
  EXPECT_EQ(Plays("menuTheme"), 1);

  gc->Reset();  // the next mission's start
  gc->coins = 20;
  Run(2, 10, 0, 0, false);
  ui->GameOver();
  EXPECT_TRUE(ui->ToOver);
  RunFade();
  EXPECT_FLOAT_EQ(GetFloat(GameConstants::COIN, 0), 1130);
  EXPECT_EQ(ui->totalCoinInOver->text, "1130");
}

// What a victory paid shows under the scores, and why; a run that paid nothing shows no line,
// even where the last results showed one.
TEST_F(MenuResultsTest, TheDiamondsAVictoryPaidShowWithTheirReason) {
  struct Case {
    economy::VictoryReward reward;
    const char* line;  // nullptr: no line
  };
  const Case cases[] = {
      {{40, true, 1}, "+40 DIAMONDS FOR THE FIRST WIN AND 1 NEW MEDAL"},
      {{60, true, 3}, "+60 DIAMONDS FOR THE FIRST WIN AND 3 NEW MEDALS"},
      {{10, false, 1}, "+10 DIAMONDS FOR 1 NEW MEDAL"},
      {{20, false, 2}, "+20 DIAMONDS FOR 2 NEW MEDALS"},
      {{}, nullptr},
      {{30, true, 0}, "+30 DIAMONDS FOR THE FIRST WIN"},
      {{1, false, 1}, "+1 DIAMOND FOR 1 NEW MEDAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "nothing paid");
    Run(2, 100, 500, 30, false);
    gc->reward = c.reward;
    ui->SwitchToGameOver();
    EXPECT_EQ(Active(ui->rewardLine->gameObject), c.line != nullptr);
    if (c.line) {
      EXPECT_EQ(ui->rewardLine->text, c.line);
    }
  }
}
