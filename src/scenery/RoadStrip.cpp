#include "scenery/RoadStrip.h"

#include "game/GameConstants.h"
#include "game/GameController.h"

using namespace eng;

namespace {
// First sprite of the strip that will be shown, judged by the switches of the objects between
// the strip and the sprite: while a switched-off strip is being switched on, its children are
// not marked active yet when our creation runs, so the engine's own active-only lookup would
// find nothing below us.
SpriteRenderer* FirstShownSprite(const GameObject* o) {
  if (!o->activeSelf()) return nullptr;
  if (auto* r = o->GetComponent<SpriteRenderer>()) return r;
  for (const GameObject* ch : o->children())
    if (auto* r = FirstShownSprite(ch)) return r;
  return nullptr;
}
}  // namespace

void RoadStrip::Awake() {
  spriteRender = FirstShownSprite(gameObject);
}

void RoadStrip::Start() {
  SetStartPosAndEndPos();
  childSprites = gameObject->GetComponentsInChildren<SpriteRenderer>(true);
}

void RoadStrip::SetStartPosAndEndPos() {
  const float w = spriteRender ? spriteRender->bounds().size.x : 0.0f;
  const auto shown = gameObject->GetComponentsInChildren<SpriteRenderer>(false);
  // The strip is gone once its whole row of sprites is past the left edge.
  endPos = scene().LeftEdge() - w * 0.5f * static_cast<float>(shown.size());
  const Vector3 p = transform().position();
  startPos = p.x;
  transform().SetPosition({startPos, p.y, 0});
}

void RoadStrip::Update() {
  if (const GameController* gc = GameController::Of(scene()); gc && gc->gameOver) return;
  Vector3 p = transform().position();
  p.x -= scene().time.deltaTime * speed;
  transform().SetPosition(p);
  if (p.x <= endPos) gameObject->SetActive(false);
}

void RoadStrip::OnEnable() {
  if (!gameObject->CompareTag(GameConstants::BONUS_TAG)) return;
  // Only even row lengths look right on the road, so odd draws round up (10 is half as likely).
  int k = scene().random.Range(10, 17);
  if (k % 2 == 1) ++k;
  // The very first activation can come before we have run: keep the coins as placed.
  if (childSprites.empty()) return;
  for (int i = static_cast<int>(childSprites.size()) - 1; i >= 0; --i)
    childSprites[static_cast<size_t>(i)]->gameObject->SetActive(i < k);
}

void RoadStrip::OnDisable() {
  const Vector3 p = transform().position();
  const float y = gameObject->CompareTag(GameConstants::OBSTACLE_TAG) ? p.y : scene().random.Range(-3.5f, 3.5f);
  // Switched off before it ever ran (a reset right after an activation): its start is not taken
  // yet, so it stays where the scene put it rather than jumping to x = 0.
  const float x = isStarted() ? startPos : p.x;
  transform().SetPosition({x, y, 0});
}
