#pragma once
// Everything a game behaviour may use of the engine.
#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Physics.h"
#include "engine/Preferences.h"
#include "engine/Random.h"
#include "engine/Render.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/SceneSingleton.h"
#include "engine/UI.h"
