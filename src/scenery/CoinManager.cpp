#include "scenery/CoinManager.h"

using namespace eng;

void CoinManager::Awake() {
  rigid2D = gameObject->GetComponent<Rigidbody2D>();
  spriteRender = gameObject->GetComponent<SpriteRenderer>();
}

void CoinManager::Start() {
  const float halfHeight = spriteRender ? spriteRender->bounds().size.y * 0.5f : 0.0f;
  endPos = scene().BottomEdge() - halfHeight;
}

void CoinManager::OnEnable() {
  // Rise first, then sideways: the two draws stay in this order so seeded runs replay.
  const float up = scene().random.Range(5.5f, 10.0f);
  const float left = scene().random.Range(6.5f, 9.5f);
  if (rigid2D) rigid2D->velocity = Vector2{-left, up};
}

void CoinManager::Update() {
  if (transform().position().y <= endPos) gameObject->SetActive(false);
}

void CoinManager::OnDisable() {
  transform().SetPosition({0, 0, 0});
}
