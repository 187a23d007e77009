// The hangar: the opening display, the three upgrades with their prices and limits, the
// airframe previews while buying, currency codes and the free supply drop.
#include <cstdint>

#include "MenuFixture.h"

class MenuHangarTest : public MenuFixture {
 protected:
  void Levels(int armor, int gun, int drones) {
    prefs.SetInt(GameConstants::ARMOR_LEVEL, armor);
    prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, gun);
    prefs.SetInt(GameConstants::DRONES_LEVEL, drones);
  }
  // Bought steps must lead the trail, each resized to its picture.
  static int Bought(const std::vector<eng::Image*>& trail, const eng::Sprite* upgraded) {
    int n = 0;
    bool gap = false;
    for (auto* img : trail) {
      const eng::Vector2 size = img->gameObject->GetComponent<eng::RectTransform>()->size;
      EXPECT_EQ(size.x, img->sprite->width);
      EXPECT_EQ(size.y, img->sprite->height);
      if (img->sprite == upgraded) {
        EXPECT_FALSE(gap) << "a bought step after an empty one";
        ++n;
      } else {
        gap = true;
      }
    }
    return n;
  }
  void OpenHangar() {
    ui->mapScreen->SetActive(true);
    ui->SwitchToHangar();
    audio.Clear();
  }
};

TEST_F(MenuHangarTest, TheOpeningDisplayFollowsTheSavedLevels) {
  struct Case {
    int armor, gun, drones;
    const char *armorPrice, *gunPrice, *dronesPrice;
    bool heli1, heli2, heli3, sideGun, sideGun2, mainGun, drone1, drone2;
  };
  const Case cases[] = {
      {1, 1, 0, "1000", "1000", "1", false, false, false, false, false, false, false, false},
      {3, 2, 1, "3000", "2000", "10", true, false, false, true, false, false, true, false},
      {6, 7, 9, "6000", "7000", "90", false, true, false, false, true, false, true, false},
      {10, 8, 10, "10000", "8000", "100", false, false, true, false, true, true, true, true},
      // A hand-edited save beyond every trail: all steps drawn, nothing read past them.
      {50, 50, 50, "50000", "50000", "500", false, false, true, false, true, true, true, false},
      // Below the first step: read as the first step, so no price is negative or free.
      {-3, 0, -2, "1000", "1000", "1", false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.armor);
    Levels(c.armor, c.gun, c.drones);
    prefs.SetFloat(GameConstants::COIN, 2500);
    prefs.SetFloat(GameConstants::DIAMOND, 0.5f);
    OpenHangar();
    EXPECT_TRUE(Active(ui->hangar));
    EXPECT_FALSE(Active(ui->mapScreen));
    EXPECT_EQ(ui->totalCoinInHangar->text, "2500");
    EXPECT_EQ(ui->totalDiamondInHangar->text, "0.5");
    EXPECT_EQ(ui->armorPriceTxt->text, c.armorPrice);
    EXPECT_EQ(ui->mainGunPriceTxt->text, c.gunPrice);
    EXPECT_EQ(ui->dronesPriceTxt->text, c.dronesPrice);
    auto clampTo = [](int v, size_t n) { return v < 0 ? 0 : (static_cast<size_t>(v) > n ? static_cast<int>(n) : v); };
    EXPECT_EQ(Bought(ui->armorTrail, upgradedSpr), clampTo(c.armor - 1, ui->armorTrail.size()));
    EXPECT_EQ(Bought(ui->mainGunTrail, upgradedSpr), clampTo(c.gun - 1, ui->mainGunTrail.size()));
    EXPECT_EQ(Bought(ui->dronesTrail, upgradedSpr), clampTo(c.drones, ui->dronesTrail.size()));
    EXPECT_EQ(Active(ui->hangarAirframe1), c.heli1);
    EXPECT_EQ(Active(ui->hangarAirframe2), c.heli2);
    EXPECT_EQ(Active(ui->hangarAirframe3), c.heli3);
    EXPECT_EQ(Active(ui->normalSideGun), c.sideGun);
    EXPECT_EQ(Active(ui->upgradedSideGun), c.sideGun2);
    EXPECT_EQ(Active(ui->mainGun), c.mainGun);
    EXPECT_EQ(Active(ui->drones1), c.drone1);
    EXPECT_EQ(Active(ui->drones2), c.drone2);
  }
}

// A step is bought only below the limit and with enough of the right currency, and then costs
// exactly its price. Every press is answered: a purchase with the upgrade sound, a refusal with
// the refusal sound and the scene told what is missing (nothing at the limit).
TEST_F(MenuHangarTest, EachUpgradeHasItsPriceLimitAndRefusal) {
  struct Case {
    const char* type;
    int level;
    float coins, diamonds;
    bool bought;
    float coinsAfter, diamondsAfter;
    const char* price;         // label after a purchase
    const char* balanceShown;  // the paying total in the hangar after a purchase
    float missing;             // told with a refusal
  };
  const Case cases[] = {
      {"ARMOR", 1, 1000, 0, true, 0, 0, "2000", "0", 0},
      {"ARMOR", 1, 999, 0, false, 999, 0, nullptr, nullptr, 1},
      {"ARMOR", 4, 5000, 9, true, 1000, 9, "5000", "1000", 0},
      {"ARMOR", 5, 0, 1e6f, false, 0, 1e6f, nullptr, nullptr, 5000},  // diamonds don't pay for armour
      {"ARMOR", LIMIT, 1e6f, 0, false, 1e6f, 0, nullptr, nullptr, 0},
      {"GUN", 3, 5000, 0, true, 2000, 0, "4000", "2000", 0},
      {"GUN", 2, 1999, 50, false, 1999, 50, nullptr, nullptr, 1},
      {"GUN", LIMIT, 1e6f, 0, false, 1e6f, 0, nullptr, nullptr, 0},
      {"DRONES", 0, 0, 1, true, 0, 0, "10", "0", 0},
      {"DRONES", 0, 1000, 0.5f, false, 1000, 0.5f, nullptr, nullptr, 0.5f},
      {"DRONES", 9, 0, 95, true, 0, 5, "100", "5", 0},
      {"DRONES", 1, 5000, 9, false, 5000, 9, nullptr, nullptr, 1},
      {"DRONES", LIMIT, 0, 1e6f, false, 0, 1e6f, nullptr, nullptr, 0},
  };
  std::vector<std::pair<std::string, float>> refusals;
  ui->onUpgradeRefused = [&](const std::string& type, float missing) { refusals.push_back({type, missing}); };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.level));
    const std::string type = c.type;
    const bool drones = type == "DRONES";
    const bool gun = type == "GUN";
    const char* key = drones ? GameConstants::DRONES_LEVEL
                      : gun  ? GameConstants::PLAYER_GUN_LEVEL
                             : GameConstants::ARMOR_LEVEL;
    Levels(1, 1, 0);
    prefs.SetInt(key, c.level);
    prefs.SetFloat(GameConstants::COIN, c.coins);
    prefs.SetFloat(GameConstants::DIAMOND, c.diamonds);
    OpenHangar();
    const std::string coinLabel = ui->totalCoinInHangar->text;
    const std::string diamondLabel = ui->totalDiamondInHangar->text;
    eng::Text* priceLabel = drones ? ui->dronesPriceTxt : gun ? ui->mainGunPriceTxt : ui->armorPriceTxt;
    const std::string priceBefore = priceLabel->text;
    std::vector<eng::Image*>& trail = drones ? ui->dronesTrail : gun ? ui->mainGunTrail : ui->armorTrail;
    const int boughtBefore = Bought(trail, upgradedSpr);

    audio.Clear();
    refusals.clear();
    ui->UpgradeBtn_Onclick(type);
    EXPECT_EQ(Plays("hangarUpdate"), c.bought ? 1 : 0);
    EXPECT_EQ(Plays("needToUnlock"), c.bought ? 0 : 1);
    if (c.bought) {
      EXPECT_TRUE(refusals.empty());
    } else {
      ASSERT_EQ(refusals.size(), 1u);
      EXPECT_EQ(refusals[0].first, type);
      EXPECT_FLOAT_EQ(refusals[0].second, c.missing);
    }
    EXPECT_EQ(GetFloat(GameConstants::COIN, -1), c.coinsAfter);
    EXPECT_EQ(GetFloat(GameConstants::DIAMOND, -1), c.diamondsAfter);
    EXPECT_EQ(GetInt(key, -1), c.bought ? c.level + 1 : c.level);
    EXPECT_EQ(Bought(trail, upgradedSpr), boughtBefore + (c.bought ? 1 : 0));
    if (c.bought) {
      EXPECT_EQ(priceLabel->text, c.price);
      EXPECT_EQ(drones ? ui->totalDiamondInHangar->text : ui->totalCoinInHangar->text, c.balanceShown);
    } else {
      EXPECT_EQ(priceLabel->text, priceBefore);
      EXPECT_EQ(ui->totalCoinInHangar->text, coinLabel);
      EXPECT_EQ(ui->totalDiamondInHangar->text, diamondLabel);
    }
  }
}

// A button wired with a type that names no upgrade sells nothing and tells nothing.
TEST_F(MenuHangarTest, AnUnknownUpgradeSellsNothing) {
  bool told = false;
  ui->onUpgradeRefused = [&](const std::string&, float) { told = true; };
  prefs.SetFloat(GameConstants::COIN, 1e6f);
  prefs.SetFloat(GameConstants::DIAMOND, 1e6f);
  OpenHangar();
  for (const char* type : {"WINGS", "armor", ""}) {
    ui->UpgradeBtn_Onclick(type);
    EXPECT_EQ(GetFloat(GameConstants::COIN, -1), 1e6f) << type;
    EXPECT_EQ(GetFloat(GameConstants::DIAMOND, -1), 1e6f) << type;
  }
  EXPECT_EQ(GetInt(GameConstants::ARMOR_LEVEL, -1), -1);
  EXPECT_FALSE(told);
  EXPECT_EQ(Plays("hangarUpdate"), 0);
}

TEST_F(MenuHangarTest, WithSoundOffAnUpgradePressIsSilent) {
  prefs.SetFloat(GameConstants::COIN, 1000);
  OpenHangar();
  prefs.SetInt(GameConstants::SOUND, 0);
  ui->UpgradeBtn_Onclick("ARMOR");
  EXPECT_EQ(GetInt(GameConstants::ARMOR_LEVEL, -1), 2);
  EXPECT_EQ(Plays("hangarUpdate"), 0);
}

// While buying, the airframe previews run one level behind the opening display, refusals
// included; the next opening sets them right again.
TEST_F(MenuHangarTest, ArmourPreviewsWhileBuyingRunOneLevelOff) {
  struct Case {
    int level, limit;
    float coins;
    bool heli1, heli2, heli3;  // after the press
  };
  const Case cases[] = {
      {2, LIMIT, 2000, false, false, false},     // level 3 bought: the first airframe waits
      {3, LIMIT, 3000, true, false, false},      // level 4
      {6, LIMIT, 0, true, false, false},         // refused at 6: shows the first airframe
      {6, LIMIT, 6000, false, true, false},      // level 7
      {9, LIMIT, 9000, false, true, false},      // level 10: the third waits
      {10, 12, 10000, false, false, true},       // level 11, one past the trail's images
      {50, 60, 50000, false, false, true},       // a hand-edited save far past the trail
      {LIMIT, LIMIT, 1e6f, false, false, true},  // at the limit nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    player->maxUpgradedArmorLvl = c.limit;
    Levels(c.level, 1, 0);
    prefs.SetFloat(GameConstants::COIN, c.coins);
    OpenHangar();
    ui->UpgradeBtn_Onclick("ARMOR");
    EXPECT_EQ(Active(ui->hangarAirframe1), c.heli1);
    EXPECT_EQ(Active(ui->hangarAirframe2), c.heli2);
    EXPECT_EQ(Active(ui->hangarAirframe3), c.heli3);
  }
  // Reopening draws the opening display's choice for level 3.
  player->maxUpgradedArmorLvl = LIMIT;
  Levels(2, 1, 0);
  prefs.SetFloat(GameConstants::COIN, 2000);
  OpenHangar();
  ui->UpgradeBtn_Onclick("ARMOR");
  ASSERT_FALSE(Active(ui->hangarAirframe1));
  OpenHangar();
  EXPECT_TRUE(Active(ui->hangarAirframe1));
}

TEST_F(MenuHangarTest, GunAndDronePreviewsFollowTheStepBought) {
  struct Case {
    const char* type;
    int level;
    bool sideGun, sideGun2, mainGun, drone1, drone2;
  };
  const Case cases[] = {
      {"GUN", 1, true, false, false, false, false},   {"GUN", 6, false, true, false, false, false},
      {"GUN", 7, false, true, true, false, false},    {"DRONES", 0, false, false, false, true, false},
      {"DRONES", 9, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.level));
    const bool gun = std::string(c.type) == "GUN";
    Levels(1, gun ? c.level : 1, gun ? 0 : c.level);
    prefs.SetFloat(GameConstants::COIN, 1e6f);
    prefs.SetFloat(GameConstants::DIAMOND, 1e6f);
    OpenHangar();
    ui->UpgradeBtn_Onclick(c.type);
    EXPECT_EQ(Active(ui->normalSideGun), c.sideGun);
    EXPECT_EQ(Active(ui->upgradedSideGun), c.sideGun2);
    EXPECT_EQ(Active(ui->mainGun), c.mainGun);
    EXPECT_EQ(Active(ui->drones1), c.drone1);
    EXPECT_EQ(Active(ui->drones2), c.drone2);
  }
}

TEST_F(MenuHangarTest, CurrencyCodesCreditByTheirFirstLettersAndDigits) {
  struct Case {
    const char* code;
    float coins, diamonds;      // after, from 100 coins and 2 diamonds
    const char* diamondLabels;  // every diamond total on screen afterwards
  };
  const Case cases[] = {
      {"C250", 350, 2, "-"}, {"D5", 100, 7, "7"},   {"5D", 100, 7, "7"},  {"CD5", 100, 2, "-"},
      {"C", 100, 2, "-"},    {"250", 100, 2, "-"},  {"c10", 100, 2, "-"}, {"D10x20", 100, 12, "12"},
      {"", 100, 2, "-"},     {"C007", 107, 2, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    prefs.SetFloat(GameConstants::COIN, 100);
    prefs.SetFloat(GameConstants::DIAMOND, 2);
    for (eng::Text* t : {ui->totalCoinInHangar, ui->totalCoinInOver, ui->totalCoinInMap, ui->totalDiamondInHangar,
                         ui->totalDiamondInOver, ui->totalDiamondInMap})
      t->text = "-";
    ui->Purchase(c.code);
    EXPECT_EQ(GetFloat(GameConstants::COIN, -1), c.coins);
    EXPECT_EQ(GetFloat(GameConstants::DIAMOND, -1), c.diamonds);
    EXPECT_EQ(ui->totalCoinInHangar->text, "-");
    EXPECT_EQ(ui->totalCoinInOver->text, "-");
    EXPECT_EQ(ui->totalCoinInMap->text, "-");
    EXPECT_EQ(ui->totalDiamondInHangar->text, c.diamondLabels);
    EXPECT_EQ(ui->totalDiamondInOver->text, c.diamondLabels);
    EXPECT_EQ(ui->totalDiamondInMap->text, c.diamondLabels);
  }
}

// The free supply drop: its button while a drop waits, otherwise a countdown whose text is
// written only when the second it shows changes.
TEST_F(MenuHangarTest, TheSupplyDropOpensOnceADayAndCountsDownToTheNext) {
  using GC = GameConstants;
  const std::int64_t start = clockNow, day = 24 * 3600;
  eng::Text* countdown = ui->supplyDropCountdown;
  OpenHangar();
  ui->popupDiamond->SetActive(true);
  prefs.SetFloat(GC::DIAMOND, 4);
  ui->CheckSupplyDrop();
  EXPECT_TRUE(Active(ui->supplyDropOpen)) << "the first drop waits from the start";
  EXPECT_FALSE(Active(countdown->gameObject));

  ui->OpenSupplyDrop();
  EXPECT_EQ(GetFloat(GC::DIAMOND, -1), 14);
  for (eng::Text* t : {ui->totalDiamondInHangar, ui->totalDiamondInMap, ui->totalDiamondInOver})
    EXPECT_EQ(t->text, "14");
  EXPECT_EQ(Plays("hangarUpdate"), 1);
  EXPECT_FALSE(Active(ui->supplyDropOpen));
  EXPECT_TRUE(Active(countdown->gameObject));
  EXPECT_EQ(countdown->text, "NEXT DROP IN 24:00:00");

  countdown->text = "as shown";
  ui->CheckSupplyDrop();
  EXPECT_EQ(countdown->text, "as shown") << "the same second: nothing written";
  clockNow = start + 1;
  ui->CheckSupplyDrop();
  EXPECT_EQ(countdown->text, "NEXT DROP IN 23:59:59");
  clockNow = start + day - 61;
  ui->CheckSupplyDrop();
  EXPECT_EQ(countdown->text, "NEXT DROP IN 0:01:01");

  audio.Clear();
  ui->OpenSupplyDrop();  // not due yet (the button is hidden, but Enter or a tool may still ask)
  EXPECT_EQ(GetFloat(GC::DIAMOND, -1), 14);
  EXPECT_EQ(Plays("needToUnlock"), 1);
  EXPECT_EQ(Plays("hangarUpdate"), 0);

  clockNow = start + day;
  ui->CheckSupplyDrop();
  EXPECT_TRUE(Active(ui->supplyDropOpen));
  EXPECT_FALSE(Active(countdown->gameObject));
  ui->OpenSupplyDrop();
  EXPECT_EQ(GetFloat(GC::DIAMOND, -1), 24);
}

// A drop taken while the clock was far ahead: back at the true time, the crate waits one day
// from now (the saved time comes back to now), never the years until that time.
TEST_F(MenuHangarTest, ADropTakenInTheFutureWaitsOneDayFromNow) {
  prefs.SetInt(GameConstants::LAST_SUPPLY_DROP, static_cast<int>((clockNow + 3650LL * 24 * 3600) / 60));
  ui->popupDiamond->SetActive(true);
  ui->CheckSupplyDrop();
  EXPECT_FALSE(Active(ui->supplyDropOpen));
  EXPECT_EQ(ui->supplyDropCountdown->text, "NEXT DROP IN 24:00:00");
  EXPECT_EQ(GetInt(GameConstants::LAST_SUPPLY_DROP, 0), static_cast<int>(clockNow / 60));
}
