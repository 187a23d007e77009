// STUB: to be written.
#include "ui/UIManager.h"
void UIManager::UpgradeBtn_Onclick(const std::string&) {}
void UIManager::Purchase(const std::string&) {}
void UIManager::CheckUpgradedArmorLvl() {}
void UIManager::CheckUpgradedGunLvl() {}
void UIManager::CheckUpgradedDronesLvl() {}
void UIManager::UpgradeArmor() {}
void UIManager::UpgradeGun() {}
void UIManager::UpgradeDrones() {}
