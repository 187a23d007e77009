#pragma once
#include "engine/Engine.h"

// Diagnostic: logs its object's activation.
class EbOverScript : public eng::Behaviour {
 public:
  void Start() override;
  void OnEnable() override;
};
