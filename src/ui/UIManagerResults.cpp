// STUB: to be written.
#include "ui/UIManager.h"
void UIManager::SwitchToGameOver() {}
void UIManager::CheckMedal() {}
