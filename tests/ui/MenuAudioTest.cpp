// The music, sound and screen shake check boxes: shown from the settings at start, toggled by
// their picture.
#include "MenuFixture.h"

// Calls the check boxes' click handlers directly and compares three results: the box's picture,
// the stored setting and the recorded audio events. One fixture starts with nothing stored, the
// other fills in settings through Seed. Audio events pile up during a test, so tests that count
// plays and stops of the menu theme clear them first.
class MenuAudioTest : public MenuFixture {};

// The values go in through Seed because the boxes take their pictures when the menu starts, which
// is over by the time a test body runs.
class MenuAudioStoredTest : public MenuFixture {
 protected:
  void Seed(eng::Preferences& p) override {
    p.SetInt(GameConstants::MUSIC, 0);
    p.SetInt(GameConstants::SOUND, 5);  // anything but 1 is off
    p.SetInt(GameConstants::SCREEN_SHAKE, 0);
  }
};

// A setting that was never stored counts as on, for screen shake as well as for music and sound.
TEST_F(MenuAudioTest, WithNothingStoredBothBoxesAreTicked) {
  EXPECT_EQ(ui->musicCheckBox->sprite, checkSpr);
  EXPECT_EQ(ui->soundCheckBox->sprite, checkSpr);
  EXPECT_EQ(ui->shakeCheckBox->sprite, checkSpr);
}

TEST_F(MenuAudioStoredTest, TheBoxesShowTheStoredSettingsAtStart) {
  EXPECT_EQ(ui->musicCheckBox->sprite, uncheckSpr);
  EXPECT_EQ(ui->soundCheckBox->sprite, uncheckSpr);
  EXPECT_EQ(ui->shakeCheckBox->sprite, uncheckSpr);
}

TEST_F(MenuAudioTest, TheMusicBoxTogglesTheSettingAndTheMenuTheme) {
  Raw("menuTheme")->Play();
  // Clearing here drops the play just made, so the single play counted after the second press is
  // the handler's own.
  audio.Clear();
  ui->MusicBtn_Onclick();
  EXPECT_EQ(ui->musicCheckBox->sprite, uncheckSpr);
  // The fallback of -1 tells a missing value from a stored 0.
  EXPECT_EQ(GetInt(GameConstants::MUSIC, -1), 0);
  EXPECT_FALSE(Playing("menuTheme"));
  EXPECT_EQ(Plays("click"), 1);

  ui->MusicBtn_Onclick();
  EXPECT_EQ(ui->musicCheckBox->sprite, checkSpr);
  EXPECT_EQ(GetInt(GameConstants::MUSIC, -1), 1);
  EXPECT_EQ(Plays("menuTheme"), 1);
  EXPECT_TRUE(Playing("menuTheme"));
  EXPECT_EQ(Plays("click"), 2);

  // With effects off the toggle still works, silently.
  prefs.SetInt(GameConstants::SOUND, 0);
  // The box is ticked again by now, so this press switches the music off. The click count stays at
  // 2 because the sound setting was changed in the store, without touching its box.
  ui->MusicBtn_Onclick();
  EXPECT_EQ(GetInt(GameConstants::MUSIC, -1), 0);
  EXPECT_EQ(Plays("click"), 2);
}

// The box's picture decides, not the stored value, and the toggle's own play and stop of the
// menu theme ignore the music setting.
TEST_F(MenuAudioTest, BothTogglesGoByThePictureTheBoxShows) {
  struct Case {
    const char* name;
    bool music;  // which box
    int stored;
    bool showsTicked;
    int written;
  };
  const Case cases[] = {
      {"music stored on, box empty", true, 1, false, 1},
      {"music stored off, box ticked", true, 0, true, 0},
      {"sound stored on, box empty", false, 1, false, 1},
      {"sound stored off, box ticked", false, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are reset because the case before leaves its own values behind. The theme is
    // started before the events are cleared, so a stop has something to stop and the start is not
    // counted.
    prefs.SetInt(GameConstants::MUSIC, 1);
    prefs.SetInt(GameConstants::SOUND, 1);
    Raw("menuTheme")->Play();
    audio.Clear();
    prefs.SetInt(c.music ? GameConstants::MUSIC : GameConstants::SOUND, c.stored);
    eng::Image* box = c.music ? ui->musicCheckBox : ui->soundCheckBox;
    // Picture and stored value now disagree. With 0 stored and the box ticked, a press must empty
    // the box, write 0 and stop the theme once; going by the stored value would write 1.
    box->sprite = c.showsTicked ? checkSpr : uncheckSpr;
    if (c.music)
      ui->MusicBtn_Onclick();
    else
      ui->SoundBtn_Onclick();
    EXPECT_EQ(box->sprite, c.showsTicked ? uncheckSpr : checkSpr);
    EXPECT_EQ(GetInt(c.music ? GameConstants::MUSIC : GameConstants::SOUND, -1), c.written);
    if (c.music) {
      EXPECT_EQ(Plays("menuTheme"), c.showsTicked ? 0 : 1);
      EXPECT_EQ(Stops("menuTheme"), c.showsTicked ? 1 : 0);
    }
  }
}

TEST_F(MenuAudioTest, SwitchingEffectsOffIsSilentAndOnClicks) {
  ui->SoundBtn_Onclick();
  EXPECT_EQ(ui->soundCheckBox->sprite, uncheckSpr);
  EXPECT_EQ(GetInt(GameConstants::SOUND, -1), 0);
  // The click follows the new state of the setting: the press that switches effects off makes no
  // sound, the one that switches them on does.
  EXPECT_TRUE(audio.events.empty());
  ui->SoundBtn_Onclick();
  EXPECT_EQ(ui->soundCheckBox->sprite, checkSpr);
  EXPECT_EQ(GetInt(GameConstants::SOUND, -1), 1);
  EXPECT_EQ(Plays("click"), 1);
}

TEST_F(MenuAudioTest, TheScreenShakeBoxSavesEachToggleAndClicks) {
  audio.Clear();
  ui->ShakeBtn_Onclick();
  EXPECT_EQ(ui->shakeCheckBox->sprite, uncheckSpr);
  EXPECT_EQ(GetInt(GameConstants::SCREEN_SHAKE, -1), 0);
  ui->ShakeBtn_Onclick();
  EXPECT_EQ(ui->shakeCheckBox->sprite, checkSpr);
  EXPECT_EQ(GetInt(GameConstants::SCREEN_SHAKE, -1), 1);
  EXPECT_EQ(Plays("click"), 2);
  EXPECT_EQ(Plays("menuTheme") + Stops("menuTheme"), 0) << "it is no sound setting: the music is left alone";
}
