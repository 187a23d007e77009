// STUB: to be written.
#include "scenery/EventScript.h"
void EventScript::Disapper() {}
void EventScript::Awake() {}
void EventScript::Update() {}
bool EventScript::Invoke(std::string_view) { return false; }
