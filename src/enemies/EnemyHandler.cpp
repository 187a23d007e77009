// STUB: to be written.
#include "enemies/EnemyHandler.h"
using namespace eng;
void EnemyHandler::SetHP(int) {}
Routine EnemyHandler::Shoot(GameObject*) { co_return; }
void EnemyHandler::CreateNewBullet(GameObject*) {}
void EnemyHandler::Awake() {}
void EnemyHandler::Start() {}
void EnemyHandler::OnEnable() {}
void EnemyHandler::Update() {}
void EnemyHandler::OnTriggerEnter2D(Collider2D&) {}
void EnemyHandler::AppendHeld(GameObject*, std::vector<GameObject*>&) {}
void EnemyHandler::RestoreHP() {}
