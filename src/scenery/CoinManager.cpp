// STUB: to be written.
#include "scenery/CoinManager.h"
void CoinManager::Awake() {}
void CoinManager::Start() {}
void CoinManager::OnEnable() {}
void CoinManager::Update() {}
void CoinManager::OnDisable() {}
