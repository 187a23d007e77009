#pragma once
#include <string>

// Every tag, effect name and saved-progress key of the game, declared once. The saved-progress
// format is these keys: ints unless noted, composite keys are a prefix followed by a mission
// number in plain decimal ("unlockedLvl3").
struct GameConstants {
  static constexpr const char* PLAYER_TAG = "Player";
  static constexpr const char* DRONES_TAG = "Drones";
  static constexpr const char* ENEMY_TAG = "Enemy";
  static constexpr const char* ENEMY_CAR_TAG = "ECar";
  static constexpr const char* BELVEDERE_TAG = "Belvedere";
  static constexpr const char* EXPLOSION_TAG = "Explosion";
  static constexpr const char* ENEMY_BULLET_TAG = "EBullet";
  static constexpr const char* ENEMY_ROCKET_TAG = "ERocket";
  static constexpr const char* FIRE_POINT_1_TAG = "BBFirePoint1";
  static constexpr const char* FIRE_POINT_2_TAG = "BBFirePoint2";
  static constexpr const char* FIRE_POINT_3_TAG = "BBFirePoint3";
  static constexpr const char* ENEMY_AMMO_TAG = "EAmmo";
  static constexpr const char* ENEMY_AMMO_2_TAG = "EAmmo2";
  static constexpr const char* PLAYER_BULLET_TAG = "PBullet";
  static constexpr const char* PLAYER_MINI_BULLET_TAG = "Mini PBullet";
  static constexpr const char* BONUS_TAG = "Bonus";
  static constexpr const char* COIN_TAG = "Coin";
  static constexpr const char* OBSTACLE_TAG = "Obstacle";
  static constexpr const char* PARACHUTIST_TAG = "Parachutist";
  static constexpr const char* EXPLOSION_EFFECT = "explosionEffect";
  static constexpr const char* COIN_EFFECT = "coinEffect";
  static constexpr const char* FIRST_TIME_PLAY = "firstTimeToPlay";
  static constexpr const char* ARMOR_LEVEL = "armorLvl";
  static constexpr const char* PLAYER_GUN_LEVEL = "playerGunLvl";
  static constexpr const char* DRONES_LEVEL = "dronesLvl";
  static constexpr const char* LAST_LEVEL = "lastLvl";
  static constexpr const char* UNLOCKED_LEVEL = "unlockedLvl";
  static constexpr const char* KILL_BOSS_MEDAL = "killBossLvl";
  static constexpr const char* RESCUE_MEDAL = "rescueLvl";
  static constexpr const char* KILL_ALL_ENEMY_MEDAL = "killAllLvl";
  static constexpr const char* BEST_SCORE = "bestScore";
  static constexpr const char* COIN = "coin";        // float
  static constexpr const char* DIAMOND = "diamond";  // float
  static constexpr const char* MUSIC = "music";
  static constexpr const char* SOUND = "sound";
  // The last free supply drop taken, in minutes since 1970; 0: never.
  static constexpr const char* LAST_SUPPLY_DROP = "lastSupplyDrop";
  static constexpr const char* SCREEN_SHAKE = "screenShake";  // 1: big blows shake the picture
};

// A composite key: prefix followed by the mission number ("killBossLvl" + 3 -> "killBossLvl3").
inline std::string LevelKey(const char* prefix, int mission) {
  return std::string(prefix) + std::to_string(mission);
}
