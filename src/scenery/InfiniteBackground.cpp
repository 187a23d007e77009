// STUB: to be written.
#include "scenery/InfiniteBackground.h"
void InfiniteBackground::Start() {}
void InfiniteBackground::Update() {}
