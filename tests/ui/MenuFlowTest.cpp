// The screen flow: the fade, first-run handling, starting and leaving a mission, the panels.
#include <climits>

#include "MenuFixture.h"

namespace {

// Never finishes, so it stays in the count of running routines until something stops it.
eng::Routine Forever() {
  for (;;) co_await eng::Wait(1);
}

// A snapshot of the seven screens, for comparing the state before and after a call.
struct ScreenState {
  bool home, options, tutorials, map, hangar, inGame, over;
};

}  // namespace

class MenuFlowTest : public MenuFixture {
 protected:
  ScreenState Screens() const {
    // The values must follow the field order of ScreenState. All are bool, so two swapped entries
    // would still compile.
    return {Active(ui->homeScreen), Active(ui->optionsScreen), Active(ui->tutorialsScreen), Active(ui->mapScreen),
            Active(ui->hangar),     Active(ui->inGame),        Active(ui->overScreen)};
  }
  bool AnyFlag() const {
    // True while at least one screen request still waits for a fade to serve it.
    return ui->ToHome || ui->ToOptions || ui->ToTutorials || ui->ToGame || ui->ToMap || ui->ToHangar || ui->ToOver;
  }
  void Raise(bool UIManager::*flag) {
    // No tick passes between the calls, so raising a second flag joins the fade already started
    // instead of beginning another.
    ui->fadeScreen->SetActive(true);
    ui->*flag = true;
  }
};

// Two flags raised before one fade are both served, the earlier in the fixed order first:
// the screen that comes later in the order is the one left showing.
TEST_F(MenuFlowTest, OneFadeServesEveryRaisedFlagInTheFixedOrder) {
  // Pointers to members let one loop raise a different pair of flags for each case.
  struct Case {
    const char* name;
    bool UIManager::*first;
    bool UIManager::*second;
    bool onMap, onHangar;
  };
  const Case cases[] = {
      {"home then map", &UIManager::ToHome, &UIManager::ToMap, true, false},
      {"map then hangar", &UIManager::ToMap, &UIManager::ToHangar, false, true},
      // Raised in the opposite order: the fixed order still wins.
      {"hangar raised before map", &UIManager::ToHangar, &UIManager::ToMap, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one scene, so each has to start again from the home screen alone.
    ui->mapScreen->SetActive(false);
    ui->hangar->SetActive(false);
    ui->homeScreen->SetActive(true);
    // Half speed gives the last check of the loop something to see reset.
    scene.time.timeScale = 0.5f;
    Raise(c.first);
    Raise(c.second);
    // 0 would mean the overlay was never on, and -1 that its event never switched it off.
    EXPECT_GT(RunFade(), 0) << "the overlay must switch itself off after its animation event";
    EXPECT_FALSE(AnyFlag());
    EXPECT_FALSE(Active(ui->fadeScreen));
    EXPECT_FALSE(Active(ui->homeScreen));
    // Take the case with the hangar raised first: the map request is still served first and shows
    // the map, then the hangar request hides it again. So onMap is false and onHangar is true.
    EXPECT_EQ(Active(ui->mapScreen), c.onMap);
    EXPECT_EQ(Active(ui->hangar), c.onHangar);
    EXPECT_EQ(scene.time.timeScale, 1.0f) << "serving the map request resets the time scale";
  }
}

TEST_F(MenuFlowTest, FadeWithNoFlagOnlySwitchesTheOverlayOff) {
  ui->fadeScreen->SetActive(true);
  const ScreenState before = Screens();
  // Called directly, without the animation, so any change can only come from this one call.
  fade->FadeScreen();
  const ScreenState after = Screens();
  EXPECT_FALSE(Active(ui->fadeScreen));
  EXPECT_EQ(before.home, after.home);
  EXPECT_EQ(before.options, after.options);
  EXPECT_EQ(before.tutorials, after.tutorials);
  EXPECT_EQ(before.map, after.map);
  EXPECT_EQ(before.hangar, after.hangar);
  EXPECT_EQ(before.inGame, after.inGame);
  EXPECT_EQ(before.over, after.over);
  EXPECT_TRUE(audio.events.empty());
}

TEST_F(MenuFlowTest, TapToStartOpensTutorialsOnTheFirstRunAndTheMapLater) {
  struct Case {
    int firstTime;
    bool tutorials, map;
  };
  for (const Case c : {Case{1, true, false}, Case{0, false, true}}) {
    SCOPED_TRACE(c.firstTime);
    prefs.SetInt(GameConstants::FIRST_TIME_PLAY, c.firstTime);
    ui->homeScreen->SetActive(true);
    ui->tutorialsScreen->SetActive(false);
    // The first case leaves page one showing, which would spoil the check of the second.
    ui->tutorials[0]->SetActive(false);
    ui->mapScreen->SetActive(false);
    ui->TapToStart();
    EXPECT_TRUE(Active(ui->fadeScreen));
    // Until the overlay's event comes, only the request is recorded; the screens are compared
    // after RunFade.
    EXPECT_EQ(ui->ToTutorials, c.tutorials);
    EXPECT_EQ(ui->ToMap, c.map);
    RunFade();
    EXPECT_FALSE(Active(ui->homeScreen));
    EXPECT_EQ(Active(ui->tutorialsScreen), c.tutorials);
    EXPECT_EQ(Active(ui->tutorials[0]), c.tutorials);
    EXPECT_EQ(Active(ui->mapScreen), c.map);
    EXPECT_EQ(Plays("click"), 0);
  }
}

TEST_F(MenuFlowTest, TheLastTutorialPageCountsTheTutorialAsSeenAndGoesToTheMap) {
  prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
  ui->TutorialBtn_Onclick();  // opened again from the map's help button
  RunFade();
  // The next test opens the tutorial the same way but leaves this value at 0, and there the last
  // page leads home. Setting it to 1 after the opening makes the last page lead to the map, and
  // lets the test see the 0 being written.
  prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 1);
  ASSERT_TRUE(Active(ui->tutorials[0]));

  ui->TapTutorial(0);
  EXPECT_FALSE(Active(ui->tutorials[0]));
  EXPECT_TRUE(Active(ui->tutorials[1]));
  ui->TapTutorial(1);
  EXPECT_TRUE(Active(ui->tutorials[2]));
  EXPECT_EQ(GetInt(GameConstants::FIRST_TIME_PLAY, -1), 1) << "only the last page marks it seen";
  EXPECT_FALSE(ui->ToMap);

  ui->TapTutorial(PAGES - 1);
  EXPECT_FALSE(Active(ui->tutorials[2]));
  EXPECT_EQ(GetInt(GameConstants::FIRST_TIME_PLAY, -1), 0);
  EXPECT_TRUE(ui->ToMap);
  RunFade();
  EXPECT_TRUE(Active(ui->mapScreen));
  EXPECT_FALSE(Active(ui->tutorialsScreen));
  // One for each of the three pages, the last included. The single click comes from the button
  // that opened the tutorial.
  EXPECT_EQ(Plays("nextStep"), 3);
  EXPECT_EQ(Plays("click"), 1);
}

// Opened from the home screen by a returning player, the tutorial ends where it began.
TEST_F(MenuFlowTest, TheTutorialOpenedFromTheHomeScreenReturnsThere) {
  prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
  ui->TutorialBtn_Onclick();
  RunFade();
  ASSERT_TRUE(Active(ui->tutorialsScreen));
  for (int page = 0; page < PAGES; ++page) ui->TapTutorial(page);
  EXPECT_TRUE(ui->ToHome);
  EXPECT_FALSE(ui->ToMap);
  RunFade();
  EXPECT_TRUE(Active(ui->homeScreen));
  EXPECT_FALSE(Active(ui->tutorialsScreen));
  EXPECT_FALSE(Active(ui->mapScreen));
  EXPECT_FALSE(Active(ui->tutorials[PAGES - 1])) << "the next opening starts again at page one";
}

TEST_F(MenuFlowTest, TutorialPageNumbersOutsideThePagesTouchNoPage) {
  struct Case {
    int page;
    bool leaves;  // past the last page: the tutorial is left
  };
  // INT_MAX and INT_MIN are here because adding 1 to the first or subtracting 1 from the second
  // overflows an int, so a page number has to be checked before it is used in arithmetic.
  for (const Case c : {Case{-5, false}, Case{-1, false}, Case{PAGES, true}, Case{99, true}, Case{INT_MAX, true},
                       Case{INT_MIN, false}}) {
    SCOPED_TRACE(c.page);
    for (auto* p : ui->tutorials) p->SetActive(false);
    // No fade runs in this loop, so a flag raised by one case would still be up in the next.
    ui->ToMap = ui->ToHome = false;
    ui->TapTutorial(c.page);
    EXPECT_EQ(ui->ToMap || ui->ToHome, c.leaves);
    // -1 names the page before the first, so the first is the next one; nothing else shows.
    EXPECT_EQ(Active(ui->tutorials[0]), c.page == -1);
    EXPECT_FALSE(Active(ui->tutorials[1]));
    EXPECT_FALSE(Active(ui->tutorials[2]));
  }
}

TEST_F(MenuFlowTest, DoneOnTheFirstRunStartsTheTrainingMissionWithoutSetUpOrRotor) {
  // Neither Seed nor this test writes FIRST_TIME_PLAY: a first run is the state the fixture starts
  // in.
  ui->homeScreen->SetActive(false);
  ui->tutorialsScreen->SetActive(true);
  player->HP = -7;  // SetUp would give 65
  gc->coins = 12;   // and its reset would clear this
  // Any mission but the training, so that the change to 0 is visible.
  gc->mapLevel = 4;
  // Played on the source directly, so the last check has a running theme that Done must have
  // stopped.
  Raw("menuTheme")->Play();

  ui->Done();
  EXPECT_EQ(Plays("click"), 1);
  RunFade();
  EXPECT_EQ(GetInt(GameConstants::FIRST_TIME_PLAY, -1), 0);
  EXPECT_FALSE(Active(ui->tutorialsScreen));
  EXPECT_TRUE(Active(ui->inGame));
  EXPECT_EQ(gc->mapLevel, 0);
  EXPECT_EQ(player->HP, -7);
  EXPECT_EQ(gc->coins, 12.0f);
  // The display starts from nothing, as for any mission: what an earlier run left is gone.
  EXPECT_EQ(ui->scoreText->text, "0");
  EXPECT_EQ(ui->coinText->text, "0");
  EXPECT_EQ(Plays("chopGoingLoop"), 0);
  EXPECT_FALSE(Playing("menuTheme"));
}

TEST_F(MenuFlowTest, DoneFromTheHangarSetsUpTheHelicopterAndStartsTheRotor) {
  struct Case {
    int sound;
    bool rotor;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.sound);
    // Sound counts add up over the whole test, so without this the silent second case would still
    // see the rotor of the first.
    audio.Clear();
    prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
    prefs.SetInt(GameConstants::SOUND, c.sound);
    ui->homeScreen->SetActive(false);
    ui->inGame->SetActive(false);
    ui->hangar->SetActive(true);
    // The first case has already reset both labels to "0"; stale values are needed again to prove
    // the reset.
    ui->scoreText->text = "120";
    ui->coinText->text = "35";
    player->HP = -7;
    gc->mapLevel = 2;

    ui->Done();
    RunFade();
    EXPECT_FALSE(Active(ui->hangar));
    EXPECT_TRUE(Active(ui->inGame));
    EXPECT_EQ(ui->scoreText->text, "0");
    EXPECT_EQ(ui->coinText->text, "0");
    EXPECT_EQ(player->HP, 65) << "the helicopter is set up from the saved armour level";
    // Unlike the training start, which forces mission 0, this path keeps the mission chosen on the
    // map.
    EXPECT_EQ(gc->mapLevel, 2);
    EXPECT_TRUE(Active(gc->missions[2].scenery)) << "the chosen mission's scenery is loaded";
    EXPECT_EQ(Plays("chopGoingLoop"), c.rotor ? 1 : 0);
  }
}

TEST_F(MenuFlowTest, LeavingAPausedMissionCreditsNothingAndUnpauses) {
  // The numbers make any wrong credit visible: 35 collected coins would turn 1000 into 1035, and a
  // score of 900 would replace the best of 500.
  prefs.SetFloat(GameConstants::COIN, 1000);
  prefs.SetInt(GameConstants::BEST_SCORE, 500);
  ui->homeScreen->SetActive(false);
  ui->inGame->SetActive(true);
  gc->coins = 35;
  gc->enemyScore = 900;
  // Two routines with different names show that leaving stops the helicopter's by name, while the
  // controller's wave routine below must end as well.
  player->StartRoutine(Forever(), "Shoot");
  player->StartRoutine(Forever(), "Other");
  gc->StartRoutine(Forever(), "Waves");
  Raw("gameplayTheme")->Play();
  Raw("chopGoingLoop")->Play();

  ui->Pause(pauseMenu);
  EXPECT_TRUE(Active(pauseMenu));
  EXPECT_EQ(scene.time.timeScale, 0.0f);
  // Ten ticks at time scale 0 let the sound clock move on while game time stands still.
  scene.RunTicks(10);
  EXPECT_TRUE(Playing("gameplayTheme")) << "the pause holds the game, not the music";

  ui->ExitMission(pauseMenu);
  EXPECT_EQ(scene.time.timeScale, 1.0f);
  EXPECT_FALSE(Active(pauseMenu));
  EXPECT_FALSE(Active(ui->inGame));
  EXPECT_FALSE(Playing("gameplayTheme"));
  EXPECT_FALSE(Playing("chopGoingLoop"));
  EXPECT_TRUE(gc->gameOver);
  EXPECT_EQ(player->rigid2D->constraints, eng::RigidbodyConstraints2D::FreezePosition);
  // One click for the pause and the exit together.
  EXPECT_EQ(Plays("click"), 1);
  EXPECT_TRUE(ui->ToMap);

  RunFade();
  // Stopped routines leave the count at the next tick.
  EXPECT_EQ(player->RunningRoutines(), 1) << "only the gun's routine is stopped";
  EXPECT_EQ(gc->RunningRoutines(), 0);
  EXPECT_TRUE(Active(ui->mapScreen));
  EXPECT_FALSE(Active(ui->overScreen));
  EXPECT_EQ(GetFloat(GameConstants::COIN, -1), 1000.0f);
  EXPECT_EQ(GetInt(GameConstants::BEST_SCORE, -1), 500);
}

TEST_F(MenuFlowTest, ResumeHidesThePauseMenuAndRestartsTime) {
  ui->Pause(pauseMenu);
  ui->Resume(pauseMenu);
  EXPECT_FALSE(Active(pauseMenu));
  EXPECT_EQ(scene.time.timeScale, 1.0f);
}

TEST_F(MenuFlowTest, OkAfterTheTrainingSetsMissionOneUntilTheMapPreselectsTheLastChoice) {
  prefs.SetInt(GameConstants::LAST_LEVEL, 3);
  // Without this the map would not accept mission 3 and would fall back to mission 1, which could
  // not be told from the value OK sets.
  prefs.SetInt("unlockedLvl3", 1);
  gc->mapLevel = 0;
  ui->overScreen->SetActive(true);
  ui->OKBtn_Onclick();
  EXPECT_EQ(gc->mapLevel, 1);
  EXPECT_EQ(Plays("click"), 0);
  RunFade();
  // OK sets mission 1 at once, then the fade serves the map request, which reads the saved choice
  // and replaces 1 with 3.
  EXPECT_EQ(gc->mapLevel, 3);
  EXPECT_TRUE(ui->levelAnim[2]->isPlaying());
  EXPECT_FALSE(Active(ui->overScreen));
}

// A hand-edited "lastLvl" names no marker: no marker animates, nothing is read past the
// markers, and the number still becomes the mission to fly.
TEST_F(MenuFlowTest, ASavedLastMissionOutsideTheMarkersAnimatesNoMarker) {
  // Opens all six missions with a marker, so that the last case, 6, is not turned into mission 1
  // for being locked.
  for (int m = 1; m <= MARKERS; ++m) prefs.SetInt("unlockedLvl" + std::to_string(m), 1);
  for (const int last : {0, 99, -1, MARKERS + 1, INT_MIN, INT_MAX, MARKERS}) {
    SCOPED_TRACE(last);
    // A marker left pulsing by an earlier case would look like the selected one.
    for (auto* a : ui->levelAnim) a->Stop();
    prefs.SetInt(GameConstants::LAST_LEVEL, last);
    ui->SwitchToMap();
    // For 6 only the marker at index 5 may pulse; for the other values no index fits, so all six
    // must stay still.
    for (int k = 0; k < MARKERS; ++k) EXPECT_EQ(ui->levelAnim[k]->isPlaying(), k + 1 == last) << k;
    EXPECT_EQ(gc->mapLevel, last);
  }
}

TEST_F(MenuFlowTest, GoingHomeSwapsTheThemesOnlyWhileMusicIsOn) {
  for (const int music : {1, 0}) {
    SCOPED_TRACE(music);
    prefs.SetInt(GameConstants::MUSIC, 1);
    Raw("mapTheme")->Play();
    Raw("menuTheme")->Stop();
    // The Play and Stop just made by the test itself must not count towards the checks below.
    audio.Clear();
    prefs.SetInt(GameConstants::MUSIC, music);
    ui->homeScreen->SetActive(false);
    ui->mapScreen->SetActive(true);
    ui->tutorialsScreen->SetActive(true);
    ui->hangar->SetActive(true);
    ui->HomeBtn_Onclick();
    RunFade();
    EXPECT_TRUE(Active(ui->homeScreen));
    EXPECT_FALSE(Active(ui->mapScreen));
    // Going home hides the map, the options and the tutorial (opened from the home screen).
    EXPECT_FALSE(Active(ui->tutorialsScreen));
    EXPECT_TRUE(Active(ui->hangar));
    // The setting doubles as the expected count: one stop and one start with music on, none with
    // it off.
    EXPECT_EQ(Stops("mapTheme"), music);
    EXPECT_EQ(Plays("menuTheme"), music);
  }
}

TEST_F(MenuFlowTest, PanelsPopupsAndTheStoreLink) {
  ui->QuitGame();
  EXPECT_FALSE(Active(ui->homeScreen));
  EXPECT_TRUE(Active(ui->ExitPanel));
  ui->ExitNo();
  EXPECT_TRUE(Active(ui->homeScreen));
  EXPECT_FALSE(Active(ui->ExitPanel));
  EXPECT_EQ(services.quits, 0);
  ui->ExitYes();
  EXPECT_EQ(services.quits, 1);

  ui->OKBtn_OnclickPrivacy();
  EXPECT_FALSE(Active(ui->privacyPolicyScreen));
  EXPECT_EQ(Plays("click"), 0) << "the panels make no sound";

  ui->OpenPopup_Onclick(popup);
  EXPECT_TRUE(Active(popup));
  ui->ExitPopup_Onclick(popup);
  EXPECT_FALSE(Active(popup));
  // The count was 0 before the popup, so these are one click for opening and one for closing.
  EXPECT_EQ(Plays("click"), 2);
  // No expectation follows: the check is that a null popup does not crash the call.
  ui->OpenPopup_Onclick(nullptr);  // a button wired without its popup only clicks

  // Created only by the tests that need it, after the scene has started, so the other tests run
  // with this field unwired.
  ui->rateUsFailed = Obj("RateUsFailed", ui->homeScreen, false);
  ui->RateUs();
  ASSERT_EQ(services.urls.size(), 1u);
  EXPECT_EQ(services.urls[0], ui->rateUsUrl);
  // With a start position of 0, rfind can match only at the very beginning, so this tests for a
  // prefix.
  EXPECT_EQ(services.urls[0].rfind("https://", 0), 0u);
  EXPECT_NE(services.urls[0].find("/store/apps/developer?id="), std::string::npos);
  EXPECT_FALSE(Active(ui->rateUsFailed)) << "a browser took the page";
  EXPECT_FALSE(AnyFlag()) << "none of these fades";
}

// RATE US answers every tap: when no browser takes the store page, the home screen says so.
TEST_F(MenuFlowTest, RateUsSaysSoWhenNoBrowserOpens) {
  ui->rateUsFailed = Obj("RateUsFailed", ui->homeScreen, false);
  services.opens = false;
  ui->RateUs();
  EXPECT_EQ(services.urls.size(), 1u);
  EXPECT_TRUE(Active(ui->rateUsFailed));
  EXPECT_EQ(Plays("click"), 1);
  ui->rateUsUrl = "http://example.org/";  // refused before any browser is asked
  ui->rateUsFailed->SetActive(false);
  ui->RateUs();
  // Still one address: the second tap never reached OpenURL, yet the notice is shown again.
  EXPECT_EQ(services.urls.size(), 1u);
  EXPECT_TRUE(Active(ui->rateUsFailed));
}

// Older versions remembered missions started from the command line as chosen; FLY! must
// never take the player into a mission that is not open to them.
TEST_F(MenuFlowTest, AMissionRememberedButNotOpenGivesWayToMissionOne) {
  prefs.SetInt(GameConstants::LAST_LEVEL, 5);
  ui->SwitchToMap();
  EXPECT_EQ(gc->mapLevel, 1);
  EXPECT_TRUE(ui->levelAnim[0]->isPlaying());
  EXPECT_FALSE(ui->levelAnim[4]->isPlaying());
  // Only the lock changes; LAST_LEVEL is not written again. Getting 5 below therefore also shows
  // that falling back to mission 1 left the saved choice alone.
  prefs.SetInt("unlockedLvl5", 1);
  ui->SwitchToMap();
  EXPECT_EQ(gc->mapLevel, 5);
}

TEST_F(MenuFlowTest, StartOfTheMenusUnlocksMissionOne) {
  // The default of 0 differs from the expected 1, so the value must have been saved during the
  // first tick in SetUp.
  EXPECT_EQ(GetInt("unlockedLvl1", 0), 1);
}
