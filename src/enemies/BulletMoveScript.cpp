// STUB: to be written.
#include "enemies/BulletMoveScript.h"
void BulletMoveScript::SetStartPosition(eng::GameObject*) {}
void BulletMoveScript::SetEndPosition() {}
void BulletMoveScript::Start() {}
void BulletMoveScript::OnEnable() {}
void BulletMoveScript::Update() {}
bool BulletMoveScript::IsEnemyProjectile() const { return false; }
