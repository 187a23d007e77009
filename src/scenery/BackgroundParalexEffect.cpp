// STUB: to be written.
#include "scenery/BackgroundParalexEffect.h"
void BackgroundParalexEffect::SetStartPosAndEndPos() {}
void BackgroundParalexEffect::Awake() {}
void BackgroundParalexEffect::Start() {}
void BackgroundParalexEffect::Update() {}
