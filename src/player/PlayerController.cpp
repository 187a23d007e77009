// STUB: to be written.
#include "player/PlayerController.h"
using namespace eng;
PlayerController* PlayerController::Instance = nullptr;
void PlayerController::SetstartPosition() {}
void PlayerController::SetUp() {}
void PlayerController::SetUpHelicopter() {}
void PlayerController::PointerDown() {}
void PlayerController::PointerUp() {}
void PlayerController::ActiveOrInActiveDrones(bool) {}
Routine PlayerController::Die() { co_return; }
void PlayerController::Awake() {}
void PlayerController::Start() {}
void PlayerController::Update() {}
void PlayerController::OnTriggerEnter2D(Collider2D&) {}
void PlayerController::OnDestroy() { if (Instance == this) Instance = nullptr; }
std::optional<Routine> PlayerController::MakeRoutine(std::string_view n) { return GunHandler::MakeRoutine(n); }
void PlayerController::TakeHit() {}
