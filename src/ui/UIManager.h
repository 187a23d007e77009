#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/Economy.h"

// The front end and the in-game display: every screen, label and image, the seven screen
// flags of a faded switch, and the hand-off at the end of a mission.
class UIManager : public eng::SceneSingleton<UIManager> {
 public:
  // ---- set in the scene
  eng::Color color;
  eng::GameObject* fadeScreen = nullptr;
  eng::GameObject* homeScreen = nullptr;
  eng::GameObject* tutorialsScreen = nullptr;
  eng::GameObject* ExitPanel = nullptr;
  std::vector<eng::GameObject*> tutorials;
  eng::GameObject* popupCoin = nullptr;
  eng::GameObject* popupDiamond = nullptr;
  eng::GameObject* optionsScreen = nullptr;
  eng::Image* musicCheckBox = nullptr;
  eng::Image* soundCheckBox = nullptr;
  eng::Image* shakeCheckBox = nullptr;  // the screen shake setting, on the same screen
  const eng::Sprite* checkSpr = nullptr;
  const eng::Sprite* uncheckSpr = nullptr;
  eng::GameObject* mapScreen = nullptr;
  eng::Text* totalCoinInMap = nullptr;
  eng::Text* totalDiamondInMap = nullptr;
  eng::Text* missionName = nullptr;
  eng::GameObject* unlockNotify = nullptr;
  eng::Text* lvlNeedUnlock = nullptr;
  std::vector<eng::Animation*> levelAnim;  // each marker's object also carries its Image
  const eng::Sprite* unlockedLevel = nullptr;
  eng::GameObject* hangar = nullptr;
  eng::Text* totalCoinInHangar = nullptr;
  eng::Text* totalDiamondInHangar = nullptr;
  eng::Text* armorPriceTxt = nullptr;
  eng::Text* mainGunPriceTxt = nullptr;
  eng::Text* dronesPriceTxt = nullptr;
  std::vector<eng::Image*> armorTrail, mainGunTrail, dronesTrail;
  eng::GameObject* hangarAirframe1 = nullptr;
  eng::GameObject* hangarAirframe2 = nullptr;
  eng::GameObject* hangarAirframe3 = nullptr;
  eng::GameObject* mainGun = nullptr;
  eng::GameObject* normalSideGun = nullptr;
  eng::GameObject* upgradedSideGun = nullptr;
  eng::GameObject* drones1 = nullptr;
  eng::GameObject* drones2 = nullptr;
  const eng::Sprite* emptySpr = nullptr;
  const eng::Sprite* upgradedSpr = nullptr;
  eng::GameObject* inGame = nullptr;
  eng::GameObject* victory = nullptr;
  eng::GameObject* hpBar = nullptr;  // a UI rectangle; its horizontal scale is the fill
  eng::GameObject* privacyPolicyScreen = nullptr;
  eng::Text* rescueText = nullptr;
  eng::Text* scoreText = nullptr;
  eng::Text* coinText = nullptr;
  eng::GameObject* overScreen = nullptr;
  eng::Text* totalCoinInOver = nullptr;
  eng::Text* totalDiamondInOver = nullptr;
  eng::GameObject* notifyLevel_0 = nullptr;
  eng::GameObject* notifyNormalLevel = nullptr;
  eng::Image* killBossMedal = nullptr;
  eng::Image* rescueMedal = nullptr;
  eng::Image* killAllMedal = nullptr;
  const eng::Sprite* killBossSpr = nullptr;
  const eng::Sprite* rescueSpr = nullptr;
  const eng::Sprite* killAllSpr = nullptr;
  const eng::Sprite* starSpr = nullptr;
  eng::Text* missionResult = nullptr;
  eng::Text* enemyKillBonus = nullptr;
  eng::Text* bossBonus = nullptr;
  eng::Text* rescueBonus = nullptr;
  eng::Text* score = nullptr;
  eng::Text* bestScore = nullptr;
  // The maker's page in the phone's app store: a setting, never built from other input.
  std::string rateUsUrl = "https://play.google.com/store/apps/developer?id=Rotorstrike+Team";
  eng::GameObject* rateUsFailed = nullptr;  // notice that no browser took the store page
  // How the scene shows a refused upgrade: which row, and what is missing (0 at the limit).
  std::function<void(const std::string& type, float missing)> onUpgradeRefused;
  // The free supply drop: its OPEN button while a drop waits, its countdown otherwise.
  eng::GameObject* supplyDropOpen = nullptr;
  eng::Text* supplyDropCountdown = nullptr;
  // The local clock, seconds since 1970: the device's own when the scene sets none.
  std::function<std::int64_t()> localClock;
  // The results' line of the diamonds a victory paid (a first win, first medals), and why.
  eng::Text* rewardLine = nullptr;

  // ---- set in code: the countdown's seconds as last shown (-1: not shown yet)
  std::int64_t shownDropSeconds = -1;

  // ---- the screen flags
  bool ToHome = false, ToOptions = false, ToTutorials = false, ToGame = false, ToMap = false, ToHangar = false,
       ToOver = false;

  // ---- in-game display and the end of a mission (UIManager.cpp)
  void SetPlayerHP(int HP, int originalHP);
  void AddParachutist(int amount);
  void GameOver();
  void RequestSwitch(bool& flag);  // a faded switch: overlay on, flag raised
  void SwitchScreens();            // under the covering fade: every raised flag's switch

  // ---- screens and navigation (UIManagerScreens.cpp)
  void SwitchToHome();
  void SwitchToOptions();
  void SwitchToTutorials();
  void SwitchToGame();
  void SwitchToMap();
  void SwitchToHangar();
  void BackToMap();
  void TapToStart();
  void TapTutorial(int page);
  void OKBtn_Onclick();
  void OKBtn_OnclickPrivacy();
  void HomeBtn_Onclick();
  void TutorialBtn_Onclick();
  void OKBtn2_Onclick();
  void Play();
  void Done();
  void OptionBtn_Onclick();
  void BackBtn2_Onclick();
  void OpenPopup_Onclick(eng::GameObject* popup);
  void ExitPopup_Onclick(eng::GameObject* popup);
  void Pause(eng::GameObject* pauseMenu);
  void Resume(eng::GameObject* pauseMenu);
  void ExitMission(eng::GameObject* pauseMenu);
  void QuitGame();
  void RateUs();
  void ExitYes();
  void ExitNo();
  void ShakeBtn_Onclick();  // the screen shake check box, as the audio ones go
  void CheckScreenShake();

  // ---- mission map (UIManagerMap.cpp)
  void ChooseMission_Onclick(int level);
  void CheckMap();

  // ---- hangar (UIManagerHangar.cpp)
  void UpgradeBtn_Onclick(const std::string& type);
  void Purchase(const std::string& content);
  void CheckUpgradedArmorLvl();
  void CheckUpgradedGunLvl();
  void CheckUpgradedDronesLvl();
  void UpgradeArmor();
  void UpgradeGun();
  void UpgradeDrones();
  void OpenSupplyDrop();
  void CheckSupplyDrop();  // the crate's button and countdown; a text changes only when its second does
  std::int64_t LocalTime() const;

  // ---- results (UIManagerResults.cpp)
  void SwitchToGameOver();
  void CheckMedal();
  void ShowReward(const economy::VictoryReward& reward);

  // ---- audio settings (UIManagerAudio.cpp)
  void MusicBtn_Onclick();
  void SoundBtn_Onclick();
  void CheckMusicAndSound();

  // ---- engine events
  void Start() override;
};

// Numbers as the screens show them: integers in decimal digits; floats in their general
// 32-bit form, whole values without a decimal point ("2500", "5", "0.5").
std::string IntText(int value);
std::string FloatText(float value);
