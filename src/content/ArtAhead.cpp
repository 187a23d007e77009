// What the player may see next, from what shows now: the screens a tap further on, and from the
// last screen before a mission on, that mission's scenery, its units and its effects. The drawer
// rasterises their art ahead, between frames. Only these: a screen's backdrop alone is 8 MB at
// 1080p, so the way back (to a screen just left) is not kept ready, and a mission carries none of
// the menus' art until it is over.
#include "content/ArtAhead.h"

#include <memory>

#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "enemies/BulletMoveScript.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Missions.h"
#include "ui/UIManager.h"

using eng::GameObject;

namespace {

bool Shown(const GameObject* o) {
  return o && o->activeInHierarchy();
}

// Units, shots and bursts are made from templates when first needed: one of each is built into
// a scene of its own, never run, to say what they look like before the mission makes them.
struct Samples {
  eng::Scene scene;
  std::vector<const GameObject*> roots;
  Samples(const Game& g, const std::vector<const GameObject*>& world) {
    scene.screen = g.scene.screen;
    scene.camera = g.scene.camera;
    scene.sortingLayers = g.scene.sortingLayers;
    scene.BeginBuild();  // and never ended: nothing of these ever wakes
    for (const std::unique_ptr<eng::Template>& t : g.templates)
      if (t && t->build)
        if (GameObject* o = t->build(scene)) roots.push_back(o);
    const size_t built = roots.size();
    for (const GameObject* o : world) LooksInPlay(o);
    for (size_t i = 0; i < built; ++i) LooksInPlay(roots[i]);
  }

 private:
  // Looks that play gives a unit and no animation says: a hit tints it (every layer of the
  // helicopter) for a moment, and an enemy's shot turns to its aim. A stand-in for each, as it
  // looks then; a tinted one upright (tilted, it is turned from the upright raster and tinted as
  // it is drawn), a shot turned towards the left, where the helicopter is.
  void LooksInPlay(const GameObject* o) {
    if (const auto* flash = o->GetComponent<HitFlash>()) {
      StandIn(flash->sprite, flash->tint, 0);
      for (const eng::SpriteRenderer* r : flash->also) StandIn(r, flash->tint, 0);
    }
    if (const auto* shot = o->GetComponent<BulletMoveScript>(); shot && shot->IsEnemyProjectile())
      if (const auto* r = o->GetComponent<eng::SpriteRenderer>()) StandIn(r, r->color, 180);
    for (const GameObject* ch : o->children()) LooksInPlay(ch);
  }
  void StandIn(const eng::SpriteRenderer* r, eng::Color color, float degrees) {
    if (!r || !r->sprite) return;
    GameObject* o = scene.CreateObject("LookInPlay");
    o->transform.localScale = r->gameObject->transform.lossyScale();
    o->transform.localRotation = degrees;
    auto* s = o->AddComponent<eng::SpriteRenderer>();
    s->sprite = r->sprite;
    s->color = {color.r, color.g, color.b, r->color.a};
    s->blend = r->blend;
    s->flipX = r->flipX, s->flipY = r->flipY;
    s->size = r->size;
    roots.push_back(o);
  }
};

void MissionWorld(const Game& g, int mission, const std::vector<const GameObject*>& roots, Samples& samples,
                  std::vector<const GameObject*>& world) {
  const GameController* gc = g.gc;
  if (!gc) return;
  const MissionScene* shown = nullptr;
  if (mission >= 0 && static_cast<size_t>(mission) < gc->missions.size()) {
    const Mission* plan = gc->missions[static_cast<size_t>(mission)].mission;
    const int of = plan ? plan->sceneryOf : -1;
    if (of >= 0 && static_cast<size_t>(of) < gc->missions.size()) shown = &gc->missions[static_cast<size_t>(of)];
  }
  // Every part of the world but the other missions' scenery.
  for (const GameObject* o : roots) {
    bool otherScenery = false;
    for (const MissionScene& m : gc->missions) otherScenery = otherScenery || (m.scenery == o && &m != shown);
    if (!otherScenery) world.push_back(o);
  }
  world.insert(world.end(), samples.roots.begin(), samples.roots.end());
}

}  // namespace

void AskArtAhead(Game& g) {
  std::shared_ptr<Samples> samples;
  // The world as built, before anything has run: what play makes and destroys later (shots) is
  // made from templates, which the samples stand for. The same list every time, too, so that a
  // drawer sees the same ask and does not lay it all out again.
  std::vector<const GameObject*> roots;
  for (const GameObject* o : g.scene.objects())
    if (!o->parent() && !o->GetComponent<eng::Canvas>()) roots.push_back(o);
  g.scene.artAhead = [&g, samples, roots](std::vector<const GameObject*>& ui,
                                          std::vector<const GameObject*>& world) mutable {
    const UIManager* m = g.ui;
    if (!m) return;
    const auto next = [&](const GameObject* o) {
      if (o && !Shown(o)) ui.push_back(o);
    };
    const auto mission = [&](int n) {
      if (!samples) samples = std::make_shared<Samples>(g, roots);
      MissionWorld(g, n, roots, *samples, world);
    };
    const bool firstFlight = g.prefs.GetInt(GameConstants::FIRST_TIME_PLAY, 1) == 1;
    const int chosen = g.gc ? g.gc->mapLevel : -1;
    if (g.InMission() || Shown(m->hangar)) {
      mission(chosen);  // the results only once it is over: a mission lasts minutes
    } else if (g.gc && g.gc->gameOver && Shown(m->inGame)) {
      next(m->overScreen);
      next(m->victory);
    } else if (Shown(m->overScreen)) {
      next(m->mapScreen);
    } else if (Shown(m->mapScreen)) {
      next(m->hangar);
    } else if (Shown(m->tutorialsScreen)) {
      for (const GameObject* page : g.tutorialPages) next(page);
      if (firstFlight) {
        mission(TRAINING_MISSION);
        next(m->inGame);
      } else {
        next(m->mapScreen);
      }
    } else if (Shown(m->homeScreen)) {
      next(m->optionsScreen);
      if (firstFlight) {
        next(m->tutorialsScreen);
        if (!g.tutorialPages.empty()) next(g.tutorialPages[0]);
      } else {
        next(m->mapScreen);
      }
    }
  };
}
