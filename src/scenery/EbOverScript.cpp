/*
 * Writes one fixed line to the scene's log whenever its object is enabled.
 */
#include "scenery/EbOverScript.h"

void EbOverScript::Start() {}

void EbOverScript::OnEnable() {
  scene().Log("Over Enabled!! ");
}
