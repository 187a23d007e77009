// The game says what may show next and the drawer rasterises it between frames: given the time
// between frames to do it, a frame that shows a new screen, the mission or a burst finds its art
// made and rasterises nothing of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "content/Game.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/sdl/SdlDraw.h"
#include "platform/sdl/SdlPlatform.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

namespace {

// The pages of the phones the browser build is tried on, held sideways, a pixel a point; the
// ahead work done in slices of any length (a slow phone's do an element, a text or a band each).
struct Page {
  int w, h;
  double slice;  // seconds
};
class ArtAheadGame : public ::testing::TestWithParam<Page> {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    eng::PlatformOptions o;
    o.offscreen = true;
    o.width = GetParam().w;
    o.height = GetParam().h;
    o.audio = false;
    o.assetsDir = RS_ASSETS_DIR;
    std::string error;
    ASSERT_TRUE(platform.Init(o, error)) << error;
    Game::Options g;
    g.assetsDir = RS_ASSETS_DIR;
    g.dataDir = data;
    g.screen = platform.LogicalScreen();
    game = std::make_unique<Game>(g);
    game->Start();
  }
  void TearDown() override { std::filesystem::remove_all(data); }
  // Frames a tick apart, each followed by as much ahead work as it wants (a phone would spread
  // it over several); what the frames themselves rasterise is counted.
  int Frames(int n) {
    eng::SvgCache& art = platform.drawer()->sprites();
    int own = 0;
    for (int i = 0; i < n; ++i) {
      const int before = art.rasterisations - art.aheadRasterisations;
      game->RunFrame(1.0 / 60);
      platform.ForceRedraw();
      platform.Draw(game->scene);
      own += art.rasterisations - art.aheadRasterisations - before;
      while (platform.drawer()->WorkAhead(GetParam().slice)) {
      }
    }
    return own;
  }
  std::string data = (std::filesystem::temp_directory_path() / ("rs_art_ahead_" + std::to_string(getpid()))).string();
  eng::SdlPlatform platform;
  std::unique_ptr<Game> game;
};

TEST_P(ArtAheadGame, NewScreensTheMissionAndItsBurstsFindTheirArtMade) {
  EXPECT_GT(Frames(1), 0) << "the first screen's own art, in the first frame";
  Frames(30);
  ASSERT_TRUE(game->Tap("Home/TapToStart"));
  EXPECT_EQ(Frames(60), 0) << "the tutorial's first page";
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(game->Tap("Tutorials/Page" + std::to_string(page))) << page;
    EXPECT_EQ(Frames(60), 0) << "after tutorial page " << page + 1;
  }
  ASSERT_TRUE(game->Tap("Tutorials/Page3/StartTraining"));
  int own = 0;
  for (int i = 0; i < 600 && !game->InMission(); ++i) own += Frames(1);
  ASSERT_TRUE(game->InMission());
  EXPECT_EQ(own + Frames(120), 0) << "the training mission's first frames";
  // A burst in the middle of the screen: its particles at every size and turn they go through.
  GameController* gc = game->gc;
  ASSERT_TRUE(gc);
  gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, gc->explosionPrefab, gc->explosionHolder, {0, 2, 0});
  EXPECT_EQ(Frames(90), 0) << "the burst";
  // A shot that reaches the helicopter: the camera shakes and every layer of it flashes.
  ASSERT_TRUE(game->player);
  eng::GameObject* bullet = game->scene.CreateObject("EnemyBullet");
  bullet->tag = GameConstants::ENEMY_BULLET_TAG;
  game->player->OnTriggerEnter2D(*bullet->AddComponent<eng::BoxCollider2D>());
  game->scene.Destroy(bullet);
  // (The HUD's hit-point bar, a few pixels tall, is made at its new length when it shortens.)
  EXPECT_LE(Frames(60), 1) << "the hit";
}

INSTANTIATE_TEST_SUITE_P(Phones, ArtAheadGame,
                         ::testing::Values(Page{844, 390, 1}, Page{915, 412, 1}, Page{740, 360, 1}, Page{667, 375, 1},
                                           Page{844, 390, 1e-9}));

}  // namespace
