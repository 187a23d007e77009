// STUB: to be written.
#include "scenery/EbOverScript.h"
void EbOverScript::Start() {}
void EbOverScript::OnEnable() {}
