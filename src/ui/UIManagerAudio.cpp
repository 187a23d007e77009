// STUB: to be written.
#include "ui/UIManager.h"
void UIManager::MusicBtn_Onclick() {}
void UIManager::SoundBtn_Onclick() {}
void UIManager::CheckMusicAndSound() {}
