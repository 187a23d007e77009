// STUB: to be written.
#include "scenery/EventScript.h"
void EventScript::FadeScreen() {}
