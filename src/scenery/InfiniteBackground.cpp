#include "scenery/InfiniteBackground.h"

#include "game/GameController.h"

using namespace eng;

void InfiniteBackground::Start() {
  if (!renderer) return;
  renderer->SetSortingLayerName(sortingLayerName);
  renderer->sortingOrder = sortingOrder;
}

void InfiniteBackground::Update() {
  const GameController* gc = GameController::Of(scene());
  if (gc && gc->gameOver) return;
  // The step is per frame, not per second, so a pause would not stop it on its own.
  if (scene().time.timeScale == 0) return;
  posX += (gc && gc->firing) ? normalSpeed : slowSpeed;
  if (posX > 1) posX -= 1;
  if (renderer) renderer->material.mainTextureOffset = Vector2{posX, 0};
}
