// STUB: to be written.
#include "player/DronesManager.h"
void DronesManager::Reset() {}
void DronesManager::Update() {}
