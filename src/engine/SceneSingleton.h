#pragma once
#include "engine/Object.h"
#include "engine/Scene.h"

namespace eng {

// A behaviour that a scene holds one of (the game's controller, its player, its menus, its sound
// bank), reached from anywhere in that scene with T::Of(scene). Each scene keeps its own, so two
// scenes in one process (two games, or the many small scenes of the tests) never see each
// other's, and one going away leaves the other's in place.
//
//   class GameController : public eng::SceneSingleton<GameController> { ... };
//   class PlayerController : public eng::SceneSingleton<PlayerController, GunHandler> { ... };
//
// On Awake the first one registers with its scene; a second one in the same scene destroys its
// own object (it may still get Start before it goes: IsTheOne() tells it to keep quiet). When
// the one is destroyed, its scene forgets it. A class that overrides Awake calls this class's.
template <class T, class Base = Behaviour>
class SceneSingleton : public Base {
 public:
  // The scene's one T, or null: none was built, or it is gone.
  static T* Of(const Scene& scene) { return static_cast<T*>(scene.Singleton(&KEY)); }
  // Makes `one` the scene's T without waiting for its Awake, for a scene that keeps it on a
  // switched-off object (small scenes wired by hand); null leaves the scene without one.
  static void Assign(Scene& scene, T* one) { scene.SetSingleton(&KEY, one); }

  void Awake() override {
    Scene& s = this->scene();
    if (Behaviour* first = s.Singleton(&KEY); first && first != this) {
      s.Destroy(this->gameObject);
      return;
    }
    s.SetSingleton(&KEY, this);
    Base::Awake();
  }

 protected:
  bool IsTheOne() const { return this->scene().Singleton(&KEY) == this; }

 private:
  static constexpr char KEY = 0;  // its address is the class's key in the scene
};

}  // namespace eng
