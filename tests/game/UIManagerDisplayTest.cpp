// The in-game display, the hand-off at the end of a mission and the number forms on screen.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "GameFixture.h"

using namespace gamefix;

TEST(NumberText, IntegersAndFloatsInTheirScreenForms) {
  const std::pair<int, const char*> ints[] = {
      {0, "0"}, {7, "7"}, {2500, "2500"}, {-35, "-35"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  // INT_MIN has no positive counterpart in int, so a conversion that negates first and prints the
  // digits afterwards would overflow on it.
  for (auto& [v, text] : ints) EXPECT_EQ(IntText(v), text);

  // Whole values carry no decimal point or exponent, and negative zero loses its sign. 16777216 is
  // 2 to the 24th, the end of the range in which a float holds every integer exactly.
  const std::pair<float, const char*> floats[] = {
      {0.0f, "0"},        {-0.0f, "0"},      {5.0f, "5"},       {2500.0f, "2500"},
      {1035.0f, "1035"},  {-20.0f, "-20"},   {1e6f, "1000000"}, {16777216.0f, "16777216"},
      {0.5f, "0.5"},      {12.25f, "12.25"}, {0.1f, "0.1"},     {-1.75f, "-1.75"},
      {2500.5f, "2500.5"}};
  for (auto& [v, text] : floats) EXPECT_EQ(FloatText(v), text) << v;

  // Fractions come back as the same 32-bit value.
  for (float v : {0.1f, 1.0f / 3.0f, 123.456f, 1e-7f, 3.4e38f}) {
    std::string s = FloatText(v);
    // The comparison is exact on purpose: one third has no finite decimal form, so its text needs
    // enough digits for strtof to land on the same float.
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), v) << s;
  }
}

TEST(InGameDisplay, HealthBarFillsByHitPointsAndKeepsItsHeight) {
  GameScene g;
  struct Case {
    int hp, full;
    float fill;
  };
  // Only the lower end is clamped: -4 of 65 gives 0, while 80 of 65 gives about 1.23. A full value
  // of 0 must give an empty bar, not a division by zero.
  const Case cases[] = {{0, 65, 0}, {65, 65, 1}, {13, 65, 13.0f / 65.0f}, {-4, 65, 0}, {80, 65, 80.0f / 65.0f},
                        {5, 0, 0}};
  for (const Case& c : cases) {
    // Starting from 3 on each axis shows that the call itself writes the 1 in y and z.
    g.ui->hpBar->transform.localScale = {3, 3, 3};
    g.ui->SetPlayerHP(c.hp, c.full);
    const eng::Vector3 s = g.ui->hpBar->transform.localScale;
    EXPECT_EQ(s.x, c.fill) << c.hp << "/" << c.full;
    EXPECT_EQ(s.y, 1);
    EXPECT_EQ(s.z, 1);
  }
  EXPECT_FLOAT_EQ(13.0f / 65.0f, 0.2f);
}

TEST(InGameDisplay, RescueCounterAndFadedSwitch) {
  GameScene g;
  g.ui->AddParachutist(3);
  EXPECT_EQ(g.ui->rescueText->text, "3/5");
  // The flag handed in is the one raised, together with the fade; the flag for the results must
  // stay down.
  g.ui->RequestSwitch(g.ui->ToMap);
  EXPECT_TRUE(g.ui->ToMap);
  EXPECT_TRUE(g.ui->fadeScreen->activeSelf());
  EXPECT_FALSE(g.ui->ToOver);
}

TEST(InGameDisplay, GameOverCreditsTheRunsCoinsOnceAndAsksForTheResults) {
  GameScene g;
  g.prefs.SetFloat(GameConstants::COIN, 1000);
  g.gc->coins = 35;
  g.ui->GameOver();
  EXPECT_FLOAT_EQ(g.prefs.GetFloat(GameConstants::COIN, 0), 1035);
  EXPECT_TRUE(g.ui->ToOver);
  EXPECT_TRUE(g.ui->fadeScreen->activeSelf());
  // Lowered by hand so that a second request would show. A second payment would bring the balance
  // to 1070.
  g.ui->ToOver = false;
  g.ui->GameOver();  // the same mission's end again: nothing more is paid or asked for
  EXPECT_FLOAT_EQ(g.prefs.GetFloat(GameConstants::COIN, 0), 1035);
  EXPECT_FALSE(g.ui->ToOver);
}

TEST(InGameDisplay, FreshStoreStartsTheBalanceFromZero) {
  GameScene g;
  g.gc->coins = 15;
  g.ui->GameOver();
  // The default of -1 tells a balance that was never written from one that was.
  EXPECT_FLOAT_EQ(g.prefs.GetFloat(GameConstants::COIN, -1), 15);
}

TEST(InGameDisplay, SecondMenuControllerRemovesItself) {
  GameScene g;
  g.scene.BeginBuild();
  eng::GameObject* other = g.scene.CreateObject("Canvas2");
  other->AddComponent<TestUI>();
  g.scene.EndBuild();
  g.scene.RunTicks(1);
  EXPECT_EQ(UIManager::Of(g.scene), g.ui);
  EXPECT_EQ(g.scene.Find("Canvas2"), nullptr);
}
