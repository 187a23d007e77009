#include "content/Game.h"

#include <cstdlib>

#include "content/ArtAhead.h"
#include "content/Tuning.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {
constexpr int MAP_MISSIONS = LAST_MISSION;  // the markers of the map, each a mission with its wave script
}  // namespace

Game::Game(Options o)
    : options(std::move(o)),
      sprites(options.assetsDir),
      prefs(options.dataDir.empty() ? Preferences() : Preferences(options.dataDir)),
      scene(options.seed) {
  scene.screen = options.screen;
  scene.prefs = &prefs;
}

Game::~Game() = default;

Template* Game::NewTemplate(std::string name, std::function<GameObject*(Scene&)> build, Vector3 position) {
  templates.push_back(std::make_unique<Template>(Template{std::move(name), std::move(build), position}));
  return templates.back().get();
}

std::string Game::Start() {
  std::string message = options.dataDir.empty() ? std::string() : prefs.Load();
  BringProgressIntoRange(prefs, {tuning::MAX_ARMOR, tuning::MAX_GUN, tuning::MAX_DRONES, MAP_MISSIONS});
  scene.sortingLayers = {"Default", "Sky",         "Far",     "Near",       "Ground", "Road",
                         "Units",   "Projectiles", "Effects", "Foreground", "UI"};
  // Only these kinds of object ever touch: everything else skips the contact tests.
  for (int a = 1; a <= LAYER_PICKUP; ++a)
    for (int b = 1; b <= LAYER_PICKUP; ++b) scene.SetLayersCollide(a, b, false);
  scene.SetLayersCollide(LAYER_PLAYER, LAYER_ENEMY, true);
  scene.SetLayersCollide(LAYER_PLAYER, LAYER_ENEMY_SHOTS, true);
  scene.SetLayersCollide(LAYER_PLAYER, LAYER_PICKUP, true);
  scene.SetLayersCollide(LAYER_PLAYER_SHOTS, LAYER_ENEMY, true);
  scene.camera.orthographicSize = tuning::CAMERA_HALF_HEIGHT;
  scene.camera.position = {0, tuning::CAMERA_Y};
  scene.onKey = [this](const KeyEvent& e) { HandleKey(e); };

  scene.BeginBuild();
  BuildSounds();
  BuildWorld();
  BuildScreens();
  scene.EndBuild();
  AskArtAhead(*this);  // for a drawer that rasterises ahead what may show next
  return message;
}

bool Game::InMission() const {
  return ui && ui->inGame && ui->inGame->activeInHierarchy() && gc && !gc->gameOver;
}

bool Game::Paused() const {
  return pauseMenu && pauseMenu->activeInHierarchy();
}

void Game::PressTouch() {
  if (touchArea && touchArea->gameObject->activeInHierarchy() && !Paused()) {
    touchArea->held = true;
    if (touchArea->onPointerDown) touchArea->onPointerDown();
  }
}

void Game::ReleaseTouch() {
  if (touchArea && touchArea->held) {
    touchArea->held = false;
    if (touchArea->onPointerUp) touchArea->onPointerUp();
  }
}

// Keys act on the topmost screen or popup, as a finger would: an open popup first.
GameObject* Game::PrimaryButton() const {
  if (!ui || Switching()) return nullptr;
  const UILayer* top = scene.TopUILayer();
  return top ? top->Primary() : nullptr;
}

GameObject* Game::BackButton() const {
  if (!ui || Switching()) return nullptr;
  const UILayer* top = scene.TopUILayer();
  return top ? top->Back() : nullptr;
}

bool Game::PressPrimary() {
  return PressButton(PrimaryButton());
}

bool Game::PressBack() {
  if (ui && !Switching() && InMission() && !Paused()) {
    ui->Pause(pauseMenu);  // in flight, Back is the pause button
    return true;
  }
  return PressButton(BackButton());
}

bool Game::Switching() const {
  return ui && ui->fadeScreen && ui->fadeScreen->activeInHierarchy();
}

void Game::HandleKey(const KeyEvent& e) {
  if (e.key == Key::Space || e.key == Key::Up || e.key == Key::W) {
    if (e.down && !keyHeld_ && InMission()) {
      keyHeld_ = true;
      PressTouch();
    } else if (!e.down && keyHeld_) {
      keyHeld_ = false;
      ReleaseTouch();
    }
    return;
  }
  if (!e.down) return;
  if (e.key == Key::Escape) {  // also a phone's Back button
    PressBack();
    return;
  }
  if (e.key == Key::P) {
    if (Paused())
      ui->Resume(pauseMenu);
    else if (InMission())
      ui->Pause(pauseMenu);
    return;
  }
  if (e.key == Key::Return) PressPrimary();
}

void Game::OnFocusChanged(bool focused) {
  if (!focused) {
    ReleaseTouch();
    keyHeld_ = false;
    if (InMission() && !Paused()) ui->Pause(pauseMenu);
  }
}

void Game::StartMission(int n) {
  if (n < 0 || n > LAST_MISSION) return;
  // As if the player had chosen the mission on the map and pressed done in the hangar; the
  // training mission goes through the first run's tutorial screen. Nothing is unlocked or
  // remembered as chosen: a mission flown this way opens to the player only by winning the
  // one before it, as always.
  prefs.SetInt(GameConstants::FIRST_TIME_PLAY, n == 0 ? 1 : 0);
  ui->homeScreen->SetActive(false);
  if (n == 0) {
    ui->tutorialsScreen->SetActive(true);
  } else {
    ui->hangar->SetActive(true);
    gc->SelectMission(n);
  }
  ui->Done();
}

GameObject* Game::FindUI(const std::string& path) const {
  GameObject* o = uiRoot;
  size_t start = 0;
  while (o && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    int index = 0;
    if (size_t hash = part.rfind('#'); hash != std::string::npos) {
      index = std::atoi(part.c_str() + hash + 1);
      part.resize(hash);
    }
    GameObject* found = nullptr;
    for (GameObject* c : o->children())
      if (c->name == part && index-- == 0) {
        found = c;
        break;
      }
    o = found;
    start = end + 1;
    if (end == path.size()) break;
  }
  return o == uiRoot ? nullptr : o;
}

std::string Game::PathOf(const GameObject* o) const {
  std::string path;
  for (; o && o != uiRoot; o = o->parent()) {
    std::string part = o->name;
    if (const GameObject* p = o->parent()) {
      int same = 0;
      for (const GameObject* c : p->children()) {
        if (c == o) break;
        if (c->name == o->name) ++same;
      }
      if (same > 0) part += "#" + std::to_string(same);
    }
    if (!path.empty()) part.append("/").append(path);
    path = std::move(part);
  }
  return o == uiRoot ? path : std::string();
}

bool Game::Tap(const std::string& path) {
  GameObject* o = FindUI(path);
  if (!o || !o->activeInHierarchy()) return false;
  auto* b = o->GetComponent<Button>();
  if (!b || !b->interactable || !b->onClick) return false;
  b->onClick();
  return true;
}
