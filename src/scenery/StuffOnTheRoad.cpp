// STUB: to be written.
#include "scenery/StuffOnTheRoad.h"
void StuffOnTheRoad::SetStartPosAndEndPos() {}
void StuffOnTheRoad::Awake() {}
void StuffOnTheRoad::Start() {}
void StuffOnTheRoad::OnEnable() {}
void StuffOnTheRoad::OnDisable() {}
void StuffOnTheRoad::Update() {}
