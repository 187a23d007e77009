// STUB: to be written.
#include "ui/UIManager.h"
UIManager* UIManager::Instance = nullptr;
void UIManager::Awake() {}
void UIManager::OnDestroy() { if (Instance == this) Instance = nullptr; }
void UIManager::SetPlayerHP(int, int) {}
void UIManager::AddParachutist(int) {}
void UIManager::GameOver() {}
void UIManager::RequestSwitch(bool&) {}
std::string IntText(int v) { return std::to_string(v); }
std::string FloatText(float v) { return std::to_string(v); }
