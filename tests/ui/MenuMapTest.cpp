// The mission map: unlocked pictures, the preselected mission, choosing and the locked notice.
#include "MenuFixture.h"

// Tests the mission map through the real UI calls, with saved progress in prefs as the input. A
// test stores its unlock flags, opens the map, chooses missions, then checks marker pictures,
// running animations, stored values and the sound log. Flags are set before the map opens because
// the pictures are checked right after the fade, with no later refresh.
class MenuMapTest : public MenuFixture {
 protected:
  // Clearing the first-time flag makes the tap lead to the map. The sound log is emptied last, so
  // the counts in a test cover only what happens after the map is up.
  void OpenMap() {
    prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
    ui->TapToStart();
    RunFade();
    audio.Clear();
  }
  int Animating() const {
    int n = 0;
    for (auto* a : ui->levelAnim) n += a->isPlaying();
    return n;
  }
  // Missions count from 1 and the array from 0, so mission must lie between 1 and MARKERS.
  const eng::Sprite* Picture(int mission) const {
    return ui->levelAnim[mission - 1]->gameObject->GetComponent<eng::Image>()->sprite;
  }
};

TEST_F(MenuMapTest, AFreshInstallShowsOnlyMissionOneUnlockedAndPreselected) {
  prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
  ui->TapToStart();
  RunFade();
  EXPECT_TRUE(Active(ui->mapScreen));
  EXPECT_TRUE(Playing("mapTheme"));
  EXPECT_FALSE(Playing("menuTheme")) << "the home screen was showing, so the menu theme stops";
  EXPECT_EQ(Picture(1), unlockedSpr);
  for (int m = 2; m <= MARKERS; ++m) EXPECT_EQ(Picture(m), lockedSpr) << m;
  EXPECT_TRUE(ui->levelAnim[0]->isPlaying());
  EXPECT_EQ(Animating(), 1);
  EXPECT_EQ(gc->mapLevel, 1);
}

TEST_F(MenuMapTest, MissionsWonBeforeShowUnlockedWhenTheMapOpens) {
  prefs.SetInt("unlockedLvl2", 1);
  prefs.SetInt("unlockedLvl3", 1);
  // A stored 0 must read as locked, just like a missing key.
  prefs.SetInt("unlockedLvl5", 0);
  prefs.SetInt("unlockedLvl7", 1);  // written by winning the last mission; it has no marker
  OpenMap();
  for (int m = 1; m <= MARKERS; ++m) EXPECT_EQ(Picture(m), m <= 3 ? unlockedSpr : lockedSpr) << m;
}

TEST_F(MenuMapTest, ReturningFromTheHangarKeepsTheMapThemeGoing) {
  OpenMap();
  ui->Play();
  RunFade();
  ASSERT_TRUE(Active(ui->hangar));
  ui->BackToMap();
  RunFade();
  EXPECT_TRUE(Active(ui->mapScreen));
  // No new start since the log was cleared, yet still playing: the theme carried on rather than
  // restarting.
  EXPECT_EQ(Plays("mapTheme"), 0);
  EXPECT_TRUE(Playing("mapTheme"));
}

TEST_F(MenuMapTest, ChoosingAnUnlockedMissionAnimatesOnlyItsMarkerAndRemembersIt) {
  prefs.SetInt("unlockedLvl2", 1);
  OpenMap();
  ui->ChooseMission_Onclick(2);
  EXPECT_TRUE(ui->levelAnim[1]->isPlaying());
  EXPECT_EQ(Animating(), 1);
  EXPECT_EQ(GetInt(GameConstants::LAST_LEVEL, -1), 2);
  EXPECT_EQ(gc->mapLevel, 2);
  EXPECT_EQ(Plays("levelMapSelect"), 1);
  EXPECT_FALSE(Active(ui->unlockNotify));
  EXPECT_TRUE(Active(ui->mapScreen)) << "choosing does not leave the map";
}

TEST_F(MenuMapTest, ALockedMissionShowsTheNoticeWithTheMissionToWinFirst) {
  OpenMap();
  ui->ChooseMission_Onclick(4);
  EXPECT_TRUE(Active(ui->unlockNotify));
  EXPECT_EQ(ui->lvlNeedUnlock->text, "3");
  EXPECT_EQ(Plays("needToUnlock"), 1);
  EXPECT_EQ(Plays("levelMapSelect"), 0);
  // The -1 is the fallback passed to GetInt, so getting it back means no mission was stored.
  EXPECT_EQ(GetInt(GameConstants::LAST_LEVEL, -1), -1) << "nothing remembered";
  EXPECT_EQ(gc->mapLevel, 1);
  EXPECT_TRUE(ui->levelAnim[0]->isPlaying());

  ui->OKBtn2_Onclick();
  EXPECT_FALSE(Active(ui->unlockNotify));
  EXPECT_EQ(Plays("click"), 1);
}

TEST_F(MenuMapTest, WithSoundOffChoosingIsSilentEitherWay) {
  prefs.SetInt("unlockedLvl2", 1);
  OpenMap();
  prefs.SetInt(GameConstants::SOUND, 0);
  ui->ChooseMission_Onclick(2);
  ui->ChooseMission_Onclick(5);
  // Mission 5 is refused, so 2 stays remembered and the notice names 5 - 1 = 4.
  EXPECT_EQ(GetInt(GameConstants::LAST_LEVEL, -1), 2);
  EXPECT_EQ(ui->lvlNeedUnlock->text, "4");
  EXPECT_TRUE(audio.events.empty());
}

TEST_F(MenuMapTest, AnUnlockedMissionWithoutAMarkerStopsEveryMarker) {
  prefs.SetInt("unlockedLvl7", 1);
  OpenMap();
  ui->ChooseMission_Onclick(7);
  EXPECT_EQ(Animating(), 0);
  EXPECT_EQ(GetInt(GameConstants::LAST_LEVEL, -1), 7);
  ui->ChooseMission_Onclick(0);  // the training mission is never unlocked on the map
  // The notice shows the chosen number less one, with no lower limit: 0 - 1 = -1.
  EXPECT_EQ(ui->lvlNeedUnlock->text, "-1");
}
