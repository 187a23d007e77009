// The sound bank: every play and stop passes the music or sound setting of that moment.
#include "GameFixture.h"

using namespace gamefix;

// Around the gate there is no way in: a bound engine source is never handed back playable, and
// the ungated calls are the music toggle's alone.
template <class S>
concept PlaysAroundTheGate = requires(S& s) {
  s.source->Play();
};
template <class S>
concept StopsAroundTheGate = requires(S& s) {
  s.source->Stop();
};
template <class S>
concept CallsUngatedPlay = requires(S& s) {
  s.PlayUngated();
};
template <class S>
concept CallsUngatedStop = requires(S& s) {
  s.StopUngated();
};
template <class S>
concept TakesASceneSource = requires(S& s, eng::AudioSource* a) {
  s.source = a;
};
static_assert(!PlaysAroundTheGate<SoundSource>);
static_assert(!StopsAroundTheGate<SoundSource>);
static_assert(!CallsUngatedPlay<SoundSource>);
static_assert(!CallsUngatedStop<SoundSource>);
static_assert(TakesASceneSource<SoundSource>);

TEST(SoundBank, PlaysAndStopsPassTheSettingOfTheirKind) {
  struct Case {
    int music, sound;
    bool themeHeard, effectHeard;
  };
  const Case cases[] = {{1, 1, true, true},
                        {1, 0, true, false},
                        {0, 1, false, true},
                        {0, 0, false, false},
                        {2, 7, false, false}};  // only 1 means on
  for (const Case& c : cases) {
    SCOPED_TRACE("music " + std::to_string(c.music) + " sound " + std::to_string(c.sound));
    GameScene g;
    g.bank->menuTheme.Stop();
    g.audio.Clear();
    g.prefs.SetInt(GameConstants::MUSIC, c.music);
    g.prefs.SetInt(GameConstants::SOUND, c.sound);
    g.bank->mapTheme.Play();
    g.bank->click.Play();
    EXPECT_EQ(g.audio.Plays("mapTheme"), c.themeHeard ? 1 : 0);
    EXPECT_EQ(g.audio.Plays("click"), c.effectHeard ? 1 : 0);
    EXPECT_EQ(g.bank->mapTheme.isPlaying(), c.themeHeard);
    EXPECT_EQ(g.bank->mapTheme.GateOpen(), c.themeHeard);
    EXPECT_EQ(g.bank->click.GateOpen(), c.effectHeard);
  }
}

TEST(SoundBank, StopsAreGatedTooAndSettingsAreReadAtEachUse) {
  GameScene g;  // nothing stored: both on
  g.bank->gameplayTheme.Play();
  g.bank->chopGoingLoop.Play();
  g.prefs.SetInt(GameConstants::MUSIC, 0);
  g.bank->gameplayTheme.Stop();  // music off: the (playing) theme is left alone
  g.bank->chopGoingLoop.Stop();  // sound still on: stopped
  EXPECT_TRUE(g.audio.Playing("gameplayTheme"));
  EXPECT_FALSE(g.audio.Playing("chopGoingLoop"));
  EXPECT_EQ(g.audio.Stops("gameplayTheme"), 0);

  g.prefs.SetInt(GameConstants::MUSIC, 1);
  g.prefs.SetInt(GameConstants::SOUND, 0);
  g.bank->gameplayTheme.Stop();
  g.bank->chopGoingLoop.Play();
  EXPECT_FALSE(g.audio.Playing("gameplayTheme"));
  EXPECT_EQ(g.audio.Plays("chopGoingLoop"), 1);
}

TEST(SoundBank, MenuThemeStartsWithTheGameOnlyWithMusicOn) {
  {
    GameScene g;
    EXPECT_TRUE(g.audio.Playing("menuTheme"));
    EXPECT_EQ(g.audio.Plays("menuTheme"), 1);
  }
  GameScene g(1, [](eng::Preferences& p) { p.SetInt(GameConstants::MUSIC, 0); });
  EXPECT_EQ(g.audio.Plays("menuTheme"), 0);
  EXPECT_FALSE(g.bank->menuTheme.isPlaying());
}

TEST(SoundBank, SecondBankRemovesItselfAndUnboundSourcesAreSilent) {
  GameScene g;
  g.scene.BeginBuild();
  g.scene.CreateObject("bank2")->AddComponent<SoundManager>();
  g.scene.EndBuild();
  g.scene.RunTicks(1);
  EXPECT_EQ(SoundManager::Of(g.scene), g.bank);
  EXPECT_EQ(g.scene.Find("bank2"), nullptr);
  EXPECT_EQ(g.audio.Plays("menuTheme"), 1) << "the duplicate started nothing";

  g.bank->enemyShootRocket.Play();  // never bound in this scene
  g.bank->enemyShootRocket.Stop();
  EXPECT_FALSE(g.bank->enemyShootRocket.isPlaying());
  SoundSource loose;  // outside any bank: the defaults, both on
  EXPECT_TRUE(loose.GateOpen());
  loose.Play();
  EXPECT_FALSE(loose.isPlaying());
}
