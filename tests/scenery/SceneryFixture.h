#pragma once
// Small scenes for the scenery and effect behaviours: a camera at the origin (half-height 6,
// 16:9, so the left edge is -32/3 and the bottom edge -6), fixed 1/60 s ticks, a seeded random
// and a game controller whose run flags the tests flip by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/GameController.h"

class SceneryFixture : public ::testing::Test {
 protected:
  static constexpr float DT = 1.0f / 60.0f;

  void SetUp() override {
    // Kept switched off: these scenes only need its two run flags, not its pools or waves.
    scene.BeginBuild();
    eng::GameObject* holder = scene.CreateObject("GameController");
    holder->SetActive(false);
    gc = holder->AddComponent<GameController>();
    scene.EndBuild();
    GameController::Assign(scene, gc);  // switched off, it never registers itself
  }

  // A sprite whose world size is w × h units (100 pixels per unit).
  const eng::Sprite* MakeSprite(float w, float h) {
    auto s = std::make_unique<eng::Sprite>();
    s->width = w * 100;
    s->height = h * 100;
    s->pixelsPerUnit = 100;
    sprites.push_back(std::move(s));
    return sprites.back().get();
  }

  // An object with a sprite renderer at a local position, optionally under a parent.
  eng::GameObject* MakeSpriteObject(const std::string& name, eng::GameObject* parent, eng::Vector3 pos, float w,
                                    float h = 1) {
    eng::GameObject* o = scene.CreateObject(name, parent);
    o->transform.localPosition = pos;
    o->AddComponent<eng::SpriteRenderer>()->sprite = MakeSprite(w, h);
    return o;
  }

  // Runs ticks until the object switches itself off; returns the ticks run, or -1 past the limit.
  int TicksUntilInactive(eng::GameObject* o, int limit) {
    for (int i = 1; i <= limit; ++i) {
      scene.Tick();
      if (!o->activeSelf()) return i;
    }
    return -1;
  }

  float LeftEdge() const { return scene.LeftEdge(); }

  eng::Scene scene{1234};
  GameController* gc = nullptr;
  std::vector<std::unique_ptr<eng::Sprite>> sprites;
};
