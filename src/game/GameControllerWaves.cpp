// STUB: to be written.
#include "game/GameController.h"
using namespace eng;
Routine GameController::SetUpLevel_0() { co_return; }
Routine GameController::SetUpLevel_1() { co_return; }
Routine GameController::SetUpLevel_2() { co_return; }
Routine GameController::SetUpLevel_3() { co_return; }
Routine GameController::SetUpLevel_4() { co_return; }
Routine GameController::SetUpLevel_5() { co_return; }
Routine GameController::SetUpLevel_6() { co_return; }
