/*
 * Runs the gun's start check before the glide, so a drone without an anchor stays put yet can
 * fire.
 */
#include "player/DronesManager.h"

using namespace eng;

void DronesManager::Reset() {
  activateGun = false;
}

void DronesManager::Update() {
  StartCheck();
  if (!targetPosition) return;
  Transform& t = gameObject->transform;
  t.SetPosition(SmoothDamp(t.position(), targetPosition->transform.position(), currentVelocity, smoothTime,
                           scene().time.deltaTime));
}
