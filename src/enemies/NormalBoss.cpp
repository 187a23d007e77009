// STUB: to be written.
#include "enemies/NormalBoss.h"
using namespace eng;
void NormalBoss::SetStartPosAndEndPos() {}
Routine NormalBoss::ShootRocket() { co_return; }
void NormalBoss::CreateNewRocket() {}
void NormalBoss::Awake() {}
void NormalBoss::Start() {}
void NormalBoss::OnEnable() {}
void NormalBoss::OnDisable() {}
void NormalBoss::Update() {}
std::optional<Routine> NormalBoss::MakeRoutine(std::string_view) { return std::nullopt; }
