// STUB: to be written.
#include "player/GunHandler.h"
using namespace eng;
Routine GunHandler::Shoot() { co_return; }
void GunHandler::CreateNewBullet(const Template*) {}
void GunHandler::Start() {}
void GunHandler::Update() {}
void GunHandler::StartCheck() {}
std::optional<Routine> GunHandler::MakeRoutine(std::string_view) { return std::nullopt; }
