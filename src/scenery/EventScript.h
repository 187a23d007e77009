#pragma once
#include "engine/Engine.h"

// Effects that end themselves (an explosion when its particles stop, anything on an animation
// event), and the fade overlay's switch of screens.
class EventScript : public eng::Behaviour {
 public:
  eng::ParticleSystem* ps = nullptr;

  void Disappear();
  void FadeScreen();  // the menus' faded switch (ui/EventScriptFade.cpp)

  void Awake() override;
  void Update() override;
  bool Invoke(std::string_view operation) override;
};
