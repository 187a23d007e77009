#include "scenery/ParallaxBackground.h"

#include "game/GameController.h"

using namespace eng;

void ParallaxBackground::Awake() {
  spriteRender = gameObject->GetComponent<SpriteRenderer>();
}

void ParallaxBackground::Start() {
  SetStartPosAndEndPos();
}

void ParallaxBackground::SetStartPosAndEndPos() {
  const float w = spriteRender ? spriteRender->bounds().size.x : 0.0f;
  endPos = scene().LeftEdge() - w * 0.5f;
  // The row is every tile under our parent; a tile hung straight under the scene root is a
  // row on its own (and counts whatever tiles sit below it).
  const GameObject* row = gameObject->parent() ? gameObject->parent() : gameObject;
  const auto tiles = row->GetComponentsInChildren<ParallaxBackground>(false);
  startPos = w * static_cast<float>(tiles.size());
}

void ParallaxBackground::Update() {
  const GameController* gc = GameController::Of(scene());
  if (gc && gc->gameOver) return;
  const float speed = (gc && gc->firing) ? normalSpeed : slowSpeed;
  Vector3 p = transform().position();
  p.x -= scene().time.deltaTime * speed;
  // One step is enough: a tile never travels a whole row in a single frame.
  if (p.x <= endPos) p.x += startPos;
  transform().SetPosition(p);
}
