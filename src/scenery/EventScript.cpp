#include "scenery/EventScript.h"

#include "game/GameConstants.h"

using namespace eng;

void EventScript::Awake() {
  if (gameObject->CompareTag(GameConstants::EXPLOSION_TAG)) ps = gameObject->GetComponent<ParticleSystem>();
}

void EventScript::Update() {
  // An explosion is done when its last particle is gone; switching off hands it back to the pool.
  if (gameObject->CompareTag(GameConstants::EXPLOSION_TAG) && ps && ps->isStopped()) gameObject->SetActive(false);
}

void EventScript::Disappear() {
  gameObject->SetActive(false);
}

bool EventScript::Invoke(std::string_view operation) {
  if (operation == "Disappear") {
    Disappear();
    return true;
  }
  if (operation == "FadeScreen") {
    FadeScreen();
    return true;
  }
  return Behaviour::Invoke(operation);
}
