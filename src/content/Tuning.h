#pragma once
// Every number that changes how the game plays, in one place, with what it changes.

namespace tuning {

// ---- world and camera
// The view: 13.2 world units tall from the bottom edge at y = -6. Its top 1.34 units are the
// in-game display's band, so the flight area below it is the 12 units of old, whole.
inline constexpr float CAMERA_HALF_HEIGHT = 6.6f;
inline constexpr float CAMERA_Y = 0.6f;        // the view's centre
inline constexpr float GROUND_TOP = -3.6f;     // where wheels and tower legs stand
inline constexpr float GROUND_SPEED = 4;       // world units/s the road moves after the first touch
inline constexpr float GROUND_SLOW_SPEED = 1;  // ... before it (menus, waiting for the touch)

// ---- the flight area: everything that flies stays below the in-game display's band
inline constexpr float HUD_BAND = 110;  // canvas units (of the 1080-unit height) the display takes at the top
inline constexpr float HUD_BAND_WORLD = HUD_BAND / 1080 * 2 * CAMERA_HALF_HEIGHT;
inline constexpr float FLIGHT_TOP = CAMERA_Y + CAMERA_HALF_HEIGHT - HUD_BAND_WORLD;  // the band's lower edge
inline constexpr float HELI_TOP = 0.55f;  // rotor blades above the helicopter's origin

// ---- the helicopter
inline constexpr float HELI_EXTRA_DISTANCE = 3;  // from the left edge
// The flight answers a press or a release within a fraction of a second and settles on a steady
// climb or sink, so that a steady tap rhythm holds a height (docs/flight.md).
inline constexpr float HELI_FLY_FORCE = 4.2f;   // climbing speed while held
inline constexpr float HELI_SINK_SPEED = 4.2f;  // sinking speed when released
inline constexpr float HELI_RESPONSE = 0.12f;   // seconds for a climb or a sink to take hold
inline constexpr float HELI_DAMPING = 1 / HELI_RESPONSE;
inline constexpr float HELI_GRAVITY_SCALE = HELI_SINK_SPEED * HELI_DAMPING / 9.81f;  // of the scene's 9.81
// Kept below the top edge: the band, the rotor and a little air.
inline constexpr float HELI_CEILING_MARGIN = HUD_BAND_WORLD + HELI_TOP + 0.1f;
inline constexpr float HELI_FLOOR = GROUND_TOP + 0.6f;
// Highest place of a drone's centre: near the ceiling the upper drone tucks in behind the tail.
inline constexpr float DRONE_TOP = FLIGHT_TOP - 0.35f;
inline constexpr int MAX_ARMOR = 10, MAX_GUN = 8, MAX_DRONES = 10;
// Main gun per level 1..8: damage and seconds between shots.
inline constexpr int GUN_DAMAGE[MAX_GUN] = {10, 12, 14, 17, 20, 24, 28, 34};
inline constexpr float GUN_RATE[MAX_GUN] = {0.30f, 0.27f, 0.25f, 0.22f, 0.20f, 0.18f, 0.16f, 0.14f};
inline constexpr float PLAYER_BULLET_SPEED = 18;
// Drone gun per drones level 1..10 (levels 9 and 10 share the last entry).
inline constexpr int DRONE_DAMAGE[9] = {5, 6, 7, 8, 9, 10, 11, 12, 14};
inline constexpr float DRONE_RATE[9] = {0.60f, 0.56f, 0.52f, 0.48f, 0.44f, 0.40f, 0.37f, 0.34f, 0.30f};
inline constexpr float DRONE_BULLET_SPEED = 16;
inline constexpr float DRONE_SMOOTH_TIME = 0.25f;

// ---- heights at which the flying enemies come in (their centres): the top keeps them and
// their hit-point bars clear of the display band
inline constexpr float ENEMY_SPAWN_TOP = 3;

// ---- enemy projectiles
inline constexpr float ENEMY_BULLET_SPEED = 6.5f;
inline constexpr float ROCKET_SPEED = 5.5f;

// ---- enemies: hit points, score bonus, coins dropped, shots per burst, seconds between shots
// Soldiers come in no lower than the helicopter can fly, so every one can be shot or rammed.
inline constexpr float SOLDIER_LOWEST = HELI_FLOOR;

struct EnemyTuning {
  int hp, bonus, coins, bulletLimit;
  float fireRate, speed, waitBeforeMove, smoothTime;
};
inline constexpr EnemyTuning SOLDIER_HELI{30, 10, 2, 1, 0.1f, 7, 1.0f, 0.5f};  // the helicopter pool
inline constexpr EnemyTuning SOLDIER_JET{20, 6, 1, 3, 0.15f, 9, 0.6f, 0.35f};  // the jet pool
inline constexpr EnemyTuning VEHICLE{60, 15, 3, 2, 0.25f, 5.5f, 0, 0.4f};      // the vehicle pool, on the road
inline constexpr EnemyTuning TOWER{80, 20, 4, 3, 0.2f, GROUND_SPEED, 0, 0.4f};
inline constexpr EnemyTuning ROCKET_BOSS_1{700, 200, 20, 3, 0.18f, 0, 0, 1.0f};
inline constexpr EnemyTuning ROCKET_BOSS_2{1000, 300, 25, 4, 0.16f, 0, 0, 1.0f};
inline constexpr EnemyTuning BIG_BOSS{2600, 600, 40, 5, 0.14f, 0, 0, 1.4f};
inline constexpr int ROCKET_LIMIT = 2;
inline constexpr float ROCKET_FIRE_RATE = 0.35f;
inline constexpr float BIG_BOSS_END_X = 5.6f;  // where the big boss stops

// ---- every mission's streams, intervals, lengths and waits: the mission table, game/Missions.cpp

// ---- scenery speeds (world units/s for parallax tiles)
inline constexpr float FAR_SPEED = 0.7f, FAR_SLOW = 0.2f;
inline constexpr float NEAR_SPEED = 2.0f, NEAR_SLOW = 0.5f;
inline constexpr float ROAD_SPEED = GROUND_SPEED;  // bonus strips and obstacles ride with the road

// ---- the parachutist: it drifts in from the right edge under the display band, at the height
// PARACHUTIST_START_Y, and crosses the helicopter's line at PARACHUTIST_MEET_Y on every screen
// shape; it is in play PARACHUTIST_DRIFT_SECONDS, until it is off the left edge (a send that
// comes while it is still in play waits for it to be gone).
inline constexpr float PARACHUTIST_DRIFT_SECONDS = 9;
inline constexpr float PARACHUTIST_START_Y = FLIGHT_TOP - 0.8f;
inline constexpr float PARACHUTIST_MEET_Y = -0.5f;

// ---- camera shake (world units at its start, seconds it lasts): felt, never in the way of aiming
struct ShakeTuning {
  float strength, seconds;
};
inline constexpr ShakeTuning SHAKE_HIT{0.07f, 0.18f};      // the helicopter loses a hit point
inline constexpr ShakeTuning SHAKE_SHOT_DOWN{0.3f, 0.6f};  // the helicopter's own explosion
inline constexpr ShakeTuning SHAKE_BOSS{0.25f, 0.5f};      // a boss goes down

}  // namespace tuning
