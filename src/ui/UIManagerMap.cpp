// STUB: to be written.
#include "ui/UIManager.h"
void UIManager::ChooseMission_Onclick(int) {}
void UIManager::CheckMap() {}
