// STUB: to be written.
#include "enemies/EnemySoldier.h"
using namespace eng;
void EnemySoldier::SetStartPosAndEndPos() {}
Routine EnemySoldier::StartSecondStage() { co_return; }
Routine EnemySoldier::Shoot() { co_return; }
void EnemySoldier::CreateNewBullet() {}
void EnemySoldier::Awake() {}
void EnemySoldier::OnEnable() {}
void EnemySoldier::OnDisable() {}
void EnemySoldier::Update() {}
bool EnemySoldier::IsTower() const { return false; }
bool EnemySoldier::IsVehicle() const { return false; }
std::optional<Routine> EnemySoldier::MakeRoutine(std::string_view) { return std::nullopt; }
