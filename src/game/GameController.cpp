// STUB: to be written.
#include "game/GameController.h"
using namespace eng;
GameController* GameController::Instance = nullptr;
void GameController::Awake() {}
void GameController::Start() {}
void GameController::OnDestroy() { if (Instance == this) Instance = nullptr; }
std::optional<Routine> GameController::MakeRoutine(std::string_view) { return std::nullopt; }
void GameController::SetUp() {}
void GameController::CreateNewEnemy(const Template*, GameObject*, std::vector<GameObject*>&) {}
void GameController::CreateNewStuff(const Template*, std::vector<GameObject*>&, GameObject*) {}
void GameController::CreateEffect(const std::string&, const Template*, GameObject*, Vector3) {}
void GameController::SpawnBounty(int, Vector3) {}
void GameController::Reset() {}
void GameController::ResetMap() {}
void GameController::Inactive(std::vector<GameObject*>&) {}
void GameController::GetMap() {}
void GameController::StartLevel() {}
void GameController::UpdateScore() {}
void GameController::Rescue() {}
void GameController::UpdateCoin() {}
void GameController::Victory() {}
Routine GameController::EndLevel() { co_return; }
