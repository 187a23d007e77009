#pragma once
#include <vector>

#include "engine/Engine.h"

// An automatic gun: once the mission's first touch has happened it fires pooled bullets from
// its fire point at the interval of its level, until the mission is over. Its role (the
// helicopter's gun or a drone's) follows from its object's tag.
class GunHandler : public eng::Behaviour {
 public:
  // ---- set in code
  std::vector<eng::GameObject*> bulletList;
  bool activateGun = false;

  // ---- set in the scene
  eng::GameObject* firePoint = nullptr;
  eng::GameObject* bulletsHolder = nullptr;
  std::vector<const eng::Template*> bulletTypes;
  std::vector<float> fireRateTypes;

  eng::Routine Shoot();
  void CreateNewBullet(const eng::Template* prefab);

  void Start() override;   // the pool is created when the gun first runs
  void Update() override;  // the start check

 protected:
  void StartCheck();
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override;

 private:
  // Table entries for the gun's current level; -1 where its role has none.
  void LevelIndexes(int& bulletIndex, int& rateIndex) const;
  // One shot: reuse the last free bullet of the pool, or clone one from the template.
  void FireOne(const eng::Template* prefab);
};
