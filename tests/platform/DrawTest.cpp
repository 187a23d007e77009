#include <SDL_image.h>

#include <cstring>

#include "PlatformFixture.h"

using namespace eng;
using namespace rs_test;

namespace {

using DrawTest = OffscreenTest;

// Art 20 x 10, clear in its upper half and yellow in its lower: a layer's hills over the sky.
// And a round hill, soft-edged as rastered, with a lake that lets the sky through.
void WriteHillsArt() {
  std::ofstream(TestArtDir() + "/art/lower_yellow.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
         "<rect x=\"0\" y=\"5\" width=\"20\" height=\"5\" fill=\"#ffff00\"/></svg>";
  std::ofstream(TestArtDir() + "/art/round_hill.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
         "<path d=\"M0 10 A10 9.5 0 0 1 20 10 Z M6 6 h3 v2 h-3 Z\" fill=\"#ff8000\" fill-rule=\"evenodd\"/>"
         "<rect x=\"12\" y=\"4\" width=\"4\" height=\"3\" fill=\"#0000ff\" opacity=\"0.5\"/></svg>";
}

TEST_F(DrawTest, SpriteLandsWhereTheCameraPutsIt) {
  AddSprite("red", {2, 1, 0});
  AddSprite("green", {-8, -4, 0}, 2, 1);
  platform.Draw(scene);
  EXPECT_EQ(PixelAt(PxX(2), PxY(1)), RED);
  EXPECT_EQ(PixelAt(PxX(2) + 7, PxY(1)), BLACK) << "a 1-unit sprite is 9 pixels wide";
  EXPECT_EQ(PixelAt(PxX(2), PxY(1) - 7), BLACK);
  EXPECT_EQ(PixelAt(PxX(-8) + 7, PxY(-4)), GREEN) << "2 units wide";
  EXPECT_EQ(PixelAt(PxX(-8), PxY(-4) - 7), BLACK) << "1 unit tall";
}

struct Pose {
  const char* what;
  float rotation, scaleX;
  bool flipX;
  int dx, dy;  // output pixels from the centre where red (the art's left half) must be
};

TEST_F(DrawTest, RotationFlipAndNegativeScaleTurnTheArtTheWorldsWay) {
  const Pose poses[] = {
      {"plain", 0, 1, false, -5, 0},
      {"flipX", 0, 1, true, 5, 0},
      {"negative scale", 0, -1, false, 5, 0},
      {"90 degrees counter-clockwise: left goes down", 90, 1, false, 0, 5},
      {"-90 degrees: left goes up", -90, 1, false, 0, -5},
  };
  SpriteRenderer* r = AddSprite("halves", {0, 0, 0}, 2, 1);
  for (const Pose& p : poses) {
    r->gameObject->transform.localRotation = p.rotation;
    r->gameObject->transform.localScale = {p.scaleX, 1, 1};
    r->flipX = p.flipX;
    platform.Draw(scene);
    EXPECT_EQ(PixelAt(PxX(0) + p.dx, PxY(0) + p.dy), RED) << p.what;
    EXPECT_EQ(PixelAt(PxX(0) - p.dx, PxY(0) - p.dy), BLUE) << p.what;
  }
}

TEST_F(DrawTest, LaterLayerThenHigherOrderDrawsOnTop) {
  scene.sortingLayers = {"Default", "Front"};
  struct Case {
    int layerA, orderA, layerB, orderB;
    uint32_t top;
  } cases[] = {
      {1, 0, 0, 5, GREEN},  // the layer wins over the order
      {0, 2, 0, 1, GREEN},
      {0, 1, 0, 2, BLUE},
  };
  SpriteRenderer* a = AddSprite("green", {0, 0, 0});
  SpriteRenderer* b = AddSprite("blue", {0, 0, 0});
  for (const Case& c : cases) {
    a->sortingLayer = c.layerA, a->sortingOrder = c.orderA;
    b->sortingLayer = c.layerB, b->sortingOrder = c.orderB;
    EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), c.top)
        << c.layerA << "/" << c.orderA << " vs " << c.layerB << "/" << c.orderB;
  }
}

TEST_F(DrawTest, WiderLogicalScreenIsLetterboxedInATallerOutput) {
  AddSprite("red", {0, 0, 0}, 40, 20);  // covers the whole view
  platform.SetOutputSize(192, 144);     // 4:3: 108 rows of picture, 18 black at top and bottom
  platform.Draw(scene);
  EXPECT_EQ(PixelAt(96, 8), BLACK);
  EXPECT_EQ(PixelAt(96, 19), RED);
  EXPECT_EQ(PixelAt(1, 72), RED);
  EXPECT_EQ(PixelAt(190, 124), RED);
  EXPECT_EQ(PixelAt(96, 135), BLACK);
  EXPECT_EQ(platform.LogicalScreen().width, 1920) << "resizes never change the logical screen";
}

TEST_F(DrawTest, StripRepeatsAndScrollsLikeTextureCoordinates) {
  GameObject* o = scene.CreateObject("ground");
  auto* m = o->AddComponent<MeshRenderer>();
  m->size = {scene.VisibleWidth(), 2};  // exactly the 192 output pixels
  m->material.mainTexture = MakeSprite("halves", 20, 10);
  struct Case {
    float offset, repeats;
    int x;
    uint32_t colour;
  } cases[] = {
      {0, 1, 48, RED}, {0, 1, 144, BLUE}, {0.5f, 1, 48, BLUE}, {0.5f, 1, 144, RED}, {1.5f, 1, 48, BLUE},
      {0, 2, 24, RED}, {0, 2, 72, BLUE},  {0, 2, 120, RED},    {0.5f, 2, 24, BLUE},
  };
  for (const Case& c : cases) {
    m->material.mainTextureOffset = {c.offset, 0};
    m->material.mainTextureScale = {c.repeats, 1};
    EXPECT_EQ(DrawAndRead(c.x, PxY(0)), c.colour) << "offset " << c.offset << " repeats " << c.repeats << " x " << c.x;
  }
  EXPECT_EQ(PixelAt(96, PxY(0) - 12), BLACK) << "2 units tall, centred on the object";
}

TEST_F(DrawTest, ParticlesAndUiImagesDrawInTheirPlaces) {
  GameObject* fx = scene.CreateObject("fx");
  fx->transform.localPosition = {-5, 2, 0};
  auto* ps = fx->AddComponent<ParticleSystem>();
  ps->sprite = MakeSprite("green");
  ps->speedMin = ps->speedMax = 0;
  ps->startSize = ps->endSize = 1;
  ps->Play();

  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* icon = scene.CreateObject("icon", canvas);
  auto* rt = icon->AddComponent<RectTransform>();
  rt->anchor = {1, 1};
  rt->pivot = {1, 1};
  rt->size = {200, 100};
  icon->AddComponent<Image>()->sprite = MakeSprite("blue");
  platform.Draw(scene);
  EXPECT_EQ(PixelAt(PxX(-5), PxY(2)), GREEN);
  EXPECT_EQ(PixelAt(185, 5), BLUE) << "top-right corner, 20x10 output pixels";
  EXPECT_EQ(PixelAt(165, 5), BLACK);
  EXPECT_EQ(PixelAt(185, 15), BLACK);
}

// Additive art adds its tinted, faded colour to each channel under it, capped at full: light
// that brightens and never darkens.
TEST_F(DrawTest, AdditiveArtAddsItsLightToWhatIsUnderIt) {
  struct Case {
    const char* what;
    const char* under;  // nullptr: the black of the empty view
    const char* art;
    Color tint;
    uint32_t seen;
  };
  const Case cases[] = {
      {"half a green on black", nullptr, "green", {1, 1, 1, 0.5f}, 0xFF008000},
      {"on red: red stays, green comes", "red", "green", {1, 1, 1, 0.5f}, 0xFFFF8000},
      {"tinted to half a red, on blue", "blue", "red", {0.5f, 1, 1, 1}, 0xFF8000FF},
      {"red on red is capped, never wrapped", "red", "red", {1, 1, 1, 1}, RED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene fresh;
    fresh.screen = platform.LogicalScreen();
    fresh.camera.orthographicSize = 6;
    auto put = [&](const char* art, int order) {
      auto* r = fresh.CreateObject(art)->AddComponent<SpriteRenderer>();
      r->sprite = MakeSprite(art);
      r->sortingOrder = order;
      return r;
    };
    if (c.under) put(c.under, 0);
    SpriteRenderer* glow = put(c.art, 1);
    glow->blend = BlendMode::Additive;
    glow->color = c.tint;
    platform.Draw(fresh);
    EXPECT_EQ(PixelAt(PxX(0), PxY(0)), c.seen) << std::hex << PixelAt(PxX(0), PxY(0));
  }
}

// A camera shake moves the world's picture and nothing else: not the edges play goes by, not the
// display over it.
TEST_F(DrawTest, AShakeMovesTheWorldsPictureButNotTheDisplay) {
  AddSprite("blue", {0, 0, 0}, 40, 20)->sortingOrder = -1;  // beyond the whole view
  AddSprite("red", {0, 0, 0});
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* icon = scene.CreateObject("icon", canvas);
  auto* rt = icon->AddComponent<RectTransform>();
  rt->anchor = rt->pivot = {1, 1};
  rt->size = {200, 100};
  icon->AddComponent<Image>()->sprite = MakeSprite("green");
  const float left = scene.LeftEdge();

  scene.camera.shake = {1, 0.5f};  // the camera a unit right and half a unit up
  platform.Draw(scene);
  EXPECT_EQ(PixelAt(PxX(0), PxY(0)), BLUE) << "the red sprite has moved away from its place";
  for (const auto& [dx, dy] : {std::pair{-4, -4}, {3, -4}, {-4, 3}, {3, 3}})
    EXPECT_EQ(PixelAt(PxX(-1) + dx, PxY(-0.5f) + dy), RED) << "a unit left and half a unit down: " << dx << "," << dy;
  EXPECT_EQ(PixelAt(PxX(-1) + 6, PxY(-0.5f)), BLUE) << "no bigger";
  EXPECT_EQ(PixelAt(185, 5), GREEN) << "the display stays put";
  EXPECT_EQ(scene.LeftEdge(), left);

  scene.camera.shake = {0, 0};
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), RED);
}

TEST_F(DrawTest, TextIsRenderedOnceUntilItChanges) {
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* label = scene.CreateObject("label", canvas);
  label->AddComponent<RectTransform>()->size = {1000, 400};
  auto* t = label->AddComponent<Text>();
  t->text = "MMMM";
  t->fontSize = 300;
  t->font = 1;
  platform.Draw(scene);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platform.ReadPixels(px, w, h));
  int lit = 0;
  for (uint32_t p : px) lit += (p & 0xFF) > 200;
  EXPECT_GT(lit, 50) << "white glyphs in the middle of the screen";
  TextCache* cache = platform.drawer()->texts();
  ASSERT_NE(cache, nullptr) << "no font found";
  platform.Draw(scene);
  EXPECT_EQ(cache->renders, 1);
  t->color.a = 0.5f;  // fades do not re-render
  platform.Draw(scene);
  EXPECT_EQ(cache->renders, 1);
  t->text = "WWWW";
  platform.Draw(scene);
  t->color = {1, 0, 0, 1};
  platform.Draw(scene);
  EXPECT_EQ(cache->renders, 3);
}

TEST_F(DrawTest, ScreenshotIsTheLogicalScreen) {
  AddSprite("red", {2, 1, 0});
  const std::string path = TestArtDir() + "/shot.png";
  std::string error;
  ASSERT_TRUE(platform.SaveScreenshot(scene, path, error)) << error;
  SDL_Surface* s = IMG_Load(path.c_str());
  ASSERT_NE(s, nullptr) << IMG_GetError();
  EXPECT_EQ(s->w, 1920);
  EXPECT_EQ(s->h, 1080);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  auto at = [&](int x, int y) { return static_cast<uint32_t*>(argb->pixels)[y * argb->pitch / 4 + x] | 0xFF000000; };
  EXPECT_EQ(at(1140, 450), RED);
  EXPECT_EQ(at(1140 + 60, 450), BLACK);
  SDL_FreeSurface(argb);
  SDL_FreeSurface(s);
}

TEST_F(DrawTest, SvgRasterisedAtTwoSizesGivesTwoTexturesOfThoseSizes) {
  SvgCache& cache = platform.drawer()->sprites();
  const SpriteTexture small = cache.Get("halves", 64, 32);
  const SpriteTexture big = cache.Get("halves", 128, 128);  // stretched on purpose
  ASSERT_NE(small.texture, big.texture);
  int w = 0, h = 0;
  SDL_QueryTexture(small.texture, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  SDL_QueryTexture(big.texture, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(cache.Get("halves", 64, 32).texture, small.texture) << "cached";
  EXPECT_EQ(cache.rasterisations, 2);
  // The stretched raster fills its square: the art's aspect is not kept.
  platform.SetOutputSize(128, 128);
  SvgCache& fresh = platform.drawer()->sprites();
  SDL_Renderer* r = platform.renderer();
  SDL_RenderClear(r);
  SDL_RenderCopy(r, fresh.Get("halves", 128, 128).texture, nullptr, nullptr);
  EXPECT_EQ(PixelAt(10, 120), RED);
  EXPECT_EQ(PixelAt(118, 8), BLUE);
}

TEST_F(DrawTest, BadArtIsNamedOnceAndDrawnMagenta) {
  const char* names[] = {"nope", "broken"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    logs.clear();
    SpriteRenderer* r = AddSprite(name, {0, 0, 0});
    platform.Draw(scene);
    platform.Draw(scene);
    EXPECT_EQ(PixelAt(PxX(0), PxY(0)), MAGENTA);
    ASSERT_EQ(logs.size(), 1u) << "said once";
    EXPECT_NE(logs[0].find(std::string("art/") + name + ".svg"), std::string::npos) << logs[0];
    r->gameObject->SetActive(false);
  }
}

TEST_F(DrawTest, AnUnchangedFrameIsKeptAndAnyVisibleChangeIsDrawn) {
  SpriteRenderer* r = AddSprite("red", {2, 1, 0});
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* label = scene.CreateObject("label", canvas);
  label->AddComponent<RectTransform>()->size = {1000, 400};
  Text* t = label->AddComponent<Text>();
  t->text = "A";
  t->fontSize = 200;
  EXPECT_TRUE(platform.Draw(scene));
  EXPECT_FALSE(platform.Draw(scene)) << "nothing changed";
  EXPECT_EQ(PixelAt(PxX(2), PxY(1)), RED) << "the kept frame is still the picture";
  r->color.a = 0.5f;
  EXPECT_TRUE(platform.Draw(scene)) << "an alpha";
  EXPECT_NE(PixelAt(PxX(2), PxY(1)), RED);
  EXPECT_FALSE(platform.Draw(scene));
  r->gameObject->transform.localPosition = {2.5f, 1, 0};
  EXPECT_TRUE(platform.Draw(scene)) << "a move";
  t->text = "B";
  EXPECT_TRUE(platform.Draw(scene)) << "a text";
  t->color = {1, 0, 0, 1};
  EXPECT_TRUE(platform.Draw(scene)) << "a text colour";
  platform.ForceRedraw();
  EXPECT_TRUE(platform.Draw(scene)) << "asked for (the window was exposed)";
  EXPECT_EQ(platform.framesDrawn(), 6);
  EXPECT_EQ(platform.framesKept(), 2);
}

TEST_F(DrawTest, TheWorldBehindAnOpaqueBackdropNeitherDrawsNorCountsAsAChange) {
  SpriteRenderer* r = AddSprite("red", {0, 0, 0});
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* backdrop = scene.CreateObject("backdrop", canvas);
  backdrop->AddComponent<RectTransform>()->stretch = true;
  Image* img = backdrop->AddComponent<Image>();
  img->sprite = MakeSprite("blue");
  EXPECT_TRUE(platform.Draw(scene));
  EXPECT_EQ(PixelAt(PxX(0), PxY(0)), BLUE);
  r->gameObject->transform.localPosition = {1, 0, 0};
  EXPECT_FALSE(platform.Draw(scene)) << "hidden: the frame on screen is already right";
  img->color.a = 0.5f;
  EXPECT_TRUE(platform.Draw(scene)) << "see-through now";
  const uint32_t mixed = PixelAt(PxX(1), PxY(0));
  EXPECT_GT((mixed >> 16) & 0xFF, 0x40u) << "the red sprite shows through, where it moved to";
  EXPECT_GT(mixed & 0xFF, 0x40u);
  img->color.a = 1;
  img->sprite = MakeSprite("halves");  // opaque too, but only while it fills the screen
  backdrop->GetComponent<RectTransform>()->stretch = false;
  EXPECT_TRUE(platform.Draw(scene));
  EXPECT_EQ(PixelAt(PxX(1), PxY(0)), RED) << "a backdrop that no longer covers uncovers the world";
}

// A screen's backdrop goes as soon as the world shows (a mission began): it must not stay beside
// the scenery made as the mission shows, unless it is wanted soon. From one screen to another it
// stays a while, as any undrawn raster does: the way back may be a tap away.
TEST_F(DrawTest, AScreensBackdropGoesOnceTheWorldShows) {
  AddSprite("red", {0, 0, 0});
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  auto backdrop = [&](const char* art) {
    GameObject* o = scene.CreateObject(art, canvas);
    o->AddComponent<RectTransform>()->stretch = true;
    o->AddComponent<Image>()->sprite = MakeSprite(art);
    return o;
  };
  GameObject* home = backdrop("blue");
  GameObject* hangar = backdrop("green");
  hangar->SetActive(false);
  SvgCache& cache = platform.drawer()->sprites();
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), BLUE);
  const size_t held = cache.TextureCount();
  home->SetActive(false);
  hangar->SetActive(true);
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), GREEN);
  EXPECT_EQ(cache.TextureCount(), held + 1) << "the screen left stays a while";
  hangar->SetActive(false);
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), RED);
  EXPECT_EQ(cache.TextureCount(), held + 1) << "the hangar's backdrop went as the world's sprite came";
  hangar->SetActive(true);
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), GREEN);
  cache.Ahead(SvgCache::Kind::Surface, "green", 192, 108);  // wanted soon
  hangar->SetActive(false);
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), RED);
  EXPECT_EQ(cache.TextureCount(), held + 2) << "a backdrop wanted soon stays";
  cache.ForgetAhead();
  hangar->SetActive(true);
  EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), GREEN);
  const int before = cache.rasterisations;
  for (int i = 0; i < 3; ++i) {
    platform.ForceRedraw();
    EXPECT_EQ(DrawAndRead(PxX(0), PxY(0)), GREEN);
  }
  EXPECT_EQ(cache.rasterisations, before) << "the backdrop still shown is never let go";
}

// Particles are turned by hand as they are drawn (clockwise on screen, like the renderer's turns),
// each into a box just big enough for the turned picture.
TEST_F(DrawTest, TurnedArtTurnsClockwiseIntoABoxThatHoldsIt) {
  const SDL_Surface* upright = platform.drawer()->sprites().GetTurnable("halves", 40, 20);
  ASSERT_NE(upright, nullptr);
  const SDL_Point box = TurnedSize(40, 20, 90);
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 40);
  EXPECT_EQ(TurnedSize(40, 20, 45).x, 43);  // ceil(40 cos 45 + 20 sin 45)
  EXPECT_EQ(TurnedSize(40, 20, 180).x, 40);
  SDL_Surface* t = SDL_CreateRGBSurfaceWithFormat(0, box.x, box.y, 32, SDL_PIXELFORMAT_RGB888);
  SDL_FillRect(t, nullptr, 0);
  const SDL_Rect at{0, 0, box.x, box.y};
  ASSERT_TRUE(BlendTurned(upright, t, at, 90, at, 255, 255, 255, 255));
  auto px = [&](int x, int y) { return static_cast<const uint32_t*>(t->pixels)[y * t->pitch / 4 + x] & 0xFFFFFFu; };
  EXPECT_EQ(px(10, 5), RED & 0xFFFFFFu) << "the left half went to the top";
  EXPECT_EQ(px(10, 34), BLUE & 0xFFFFFFu);
  EXPECT_EQ(px(0, 0), RED & 0xFFFFFFu) << "a quarter turn fills its box to the edges";
  SDL_FreeSurface(t);
}

// Over a still menu backdrop, an element that only fades or blinks is drawn again over its own
// place alone; the picture must be the one a whole new frame would give, however its looks go.
TEST_F(DrawTest, AMenuElementThatOnlyChangesItsLooksIsDrawnAgainAloneAndRight) {
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* backdrop = scene.CreateObject("backdrop", canvas);
  backdrop->AddComponent<RectTransform>()->stretch = true;
  backdrop->AddComponent<Image>()->sprite = MakeSprite("halves");
  GameObject* badge = scene.CreateObject("badge", canvas);
  auto* rt = badge->AddComponent<RectTransform>();
  rt->size = {300, 300};
  badge->transform.localPosition = {-400, 100, 0};
  Image* img = badge->AddComponent<Image>();
  img->sprite = MakeSprite("green");
  GameObject* label = scene.CreateObject("label", canvas);
  label->AddComponent<RectTransform>()->size = {1000, 300};
  Text* t = label->AddComponent<Text>();
  t->text = "TAP";
  t->fontSize = 200;
  SdlPlatform fresh;  // draws every frame whole, for comparison
  PlatformOptions o;
  o.offscreen = true, o.width = 192, o.height = 108, o.audio = false, o.assetsDir = TestArtDir();
  std::string error;
  ASSERT_TRUE(fresh.Init(o, error)) << error;
  std::vector<uint32_t> whole, now;
  int w = 0, h = 0;
  const float alphas[] = {1, 0.5f, 0, 0.25f, 1, 0.75f};
  for (size_t i = 0; i < std::size(alphas); ++i) {
    SCOPED_TRACE(i);
    t->color.a = alphas[i];
    img->color = {1, 1, alphas[i] > 0.5f ? 1.0f : 0.5f, 1 - alphas[i] * 0.5f};
    EXPECT_TRUE(platform.Draw(scene));
    if (i > 0) {
      EXPECT_TRUE(platform.drawer()->partial()) << "only the badge and the label";
    }
    ASSERT_TRUE(platform.ReadPixels(now, w, h));
    fresh.ForceRedraw();
    EXPECT_TRUE(fresh.Draw(scene));
    ASSERT_TRUE(fresh.ReadPixels(whole, w, h));
    EXPECT_EQ(now, whole);
  }
  badge->transform.localPosition = {-380, 100, 0};  // a move is not a change of looks
  EXPECT_TRUE(platform.Draw(scene));
  EXPECT_FALSE(platform.drawer()->partial());
}

// A label fading alone is drawn again over a copy of what lies under it, and then only where its
// glyphs were; the copy must follow anything under it that changes, and a label that faded out
// completely must leave its place clean.
TEST_F(DrawTest, AFadingLabelOverAKeptCopyOfItsBackdropLooksAsAWholeFrame) {
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* backdrop = scene.CreateObject("backdrop", canvas);
  backdrop->AddComponent<RectTransform>()->stretch = true;
  backdrop->AddComponent<Image>()->sprite = MakeSprite("halves");
  GameObject* badge = scene.CreateObject("badge", canvas);  // under the label's middle
  badge->AddComponent<RectTransform>()->size = {200, 200};
  Image* img = badge->AddComponent<Image>();
  img->sprite = MakeSprite("green");
  GameObject* label = scene.CreateObject("label", canvas);
  label->AddComponent<RectTransform>()->size = {1200, 300};
  Text* t = label->AddComponent<Text>();
  t->text = "TAP TO START";
  t->fontSize = 200;
  GameObject* corner = scene.CreateObject("corner", canvas);  // far from the label
  corner->AddComponent<RectTransform>()->size = {100, 100};
  corner->transform.localPosition = {-850, -450, 0};
  corner->AddComponent<Image>()->sprite = MakeSprite("blue");
  SdlPlatform fresh;
  PlatformOptions o;
  o.offscreen = true, o.width = 192, o.height = 108, o.audio = false, o.assetsDir = TestArtDir();
  std::string error;
  ASSERT_TRUE(fresh.Init(o, error)) << error;
  struct Frame {
    const char* what;
    float label, badge;  // the label's alpha, the badge's
    float cornerX;       // a move elsewhere makes a whole frame
    float blue = 1;      // of the label's colour: another raster of the same glyphs
  } frames[] = {
      {"whole", 1, 1, -850},
      {"the label fades: the copy is made", 0.5f, 1, -850},
      {"from the copy", 0.25f, 1, -850},
      {"faded out", 0, 1, -850},
      {"back", 0.75f, 1, -850},
      {"the badge under it changes too", 0.6f, 0.5f, -850},
      {"the label alone again, over the badge as it is now", 0.3f, 0.5f, -850},
      {"and again", 0.9f, 0.5f, -850},
      {"the badge changes in a whole frame", 0.9f, 0.8f, -840},
      {"the label alone: not over the old copy", 0.4f, 0.8f, -840},
      {"the label turns yellow as it fades", 0.7f, 0.8f, -840, 0},
      {"and fades on, yellow", 0.2f, 0.8f, -840, 0},
  };
  std::vector<uint32_t> whole, now;
  int w = 0, h = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    t->color.a = f.label;
    t->color.b = f.blue;
    img->color.a = f.badge;
    const bool moved = corner->transform.localPosition.x != f.cornerX;
    corner->transform.localPosition.x = f.cornerX;
    EXPECT_TRUE(platform.Draw(scene));
    if (&f != frames) {
      EXPECT_EQ(platform.drawer()->partial(), !moved);
    }
    ASSERT_TRUE(platform.ReadPixels(now, w, h));
    fresh.ForceRedraw();
    EXPECT_TRUE(fresh.Draw(scene));
    ASSERT_TRUE(fresh.ReadPixels(whole, w, h));
    EXPECT_EQ(now, whole);
  }
}

TEST(SizeBucket, ExactWhenSmallThenFineSteps) {
  struct Case {
    float px;
    bool up;
    int bucket;
  } cases[] = {{0.2f, true, 1},      {9.0f, true, 9},    {9.4f, false, 9},  {100.5f, true, 102},
               {100.5f, false, 100}, {1080, true, 1088}, {5000, true, 2048}};
  for (const Case& c : cases) EXPECT_EQ(SizeBucket(c.px, c.up), c.bucket) << c.px;
}

TEST(LogicalScreen, HeightIs1080AndAspectIsClamped) {
  struct Case {
    int w, h, logicalW;
  } cases[] = {{1280, 720, 1920}, {800, 600, 1440}, {600, 800, 1440}, {3440, 1440, 2520}, {4000, 1000, 2520}};
  for (const Case& c : cases) {
    const Screen s = LogicalScreenFor(c.w, c.h);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.width, c.logicalW) << c.w << "x" << c.h;
  }
}

}  // namespace

namespace {
// One frame of real art drawn twice: by the renderer's own copies, and straight onto the
// target surface in pieces.
std::vector<uint32_t> DrawRealArt(bool straight, int w, int h) {
  Scene scene;
  scene.screen = {w * 1080 / h, 1080};
  std::vector<std::unique_ptr<Sprite>> art;
  auto put = [&](const char* name, float pw, float ph, float x, float y, int layer) {
    art.push_back(std::make_unique<Sprite>(Sprite{name, pw, ph, 90, {0.5f, 0.5f}}));
    GameObject* o = scene.CreateObject(name);
    o->transform.localPosition = {x, y, 0};
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = art.back().get();
    r->sortingLayer = layer;
  };
  put("sky_jungle", 1920, 1080, 0, 0, 0);
  put("far_jungle", 2400, 700, -3, -1, 1);
  put("near_jungle", 2400, 600, 4, -2.6f, 2);
  put("heli_body", 260, 120, -6, 1, 3);
  GameObject* g = scene.CreateObject("ground");
  g->transform.localPosition = {0, -5, 0};
  auto* m = g->AddComponent<MeshRenderer>();
  m->size = {scene.VisibleWidth(), 2};
  art.push_back(std::make_unique<Sprite>(Sprite{"ground_jungle", 1024, 256, 90, {0.5f, 0.5f}}));
  m->material.mainTexture = art.back().get();
  m->material.mainTextureScale = {1.7f, 1};
  m->material.mainTextureOffset = {0.3f, 0};
  m->sortingLayer = 4;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  {
    std::function<SDL_Surface*()> target;
    if (straight) target = [s] { return s; };
    SceneDrawer d(r, RS_ASSETS_DIR, true, s->format->format, nullptr, target);
    d.Draw(scene, {0, 0, w, h});
    SDL_RenderPresent(r);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
  return px;
}
}  // namespace

// Up to 1280x720 no piece of this art is wider than the texture limit, so the renderer copies it
// unscaled too: the two may differ only in how an edge pixel's blend is rounded.
TEST(StraightDraw, LooksLikeTheRenderersOwnCopies) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 360}, {1280, 720}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<uint32_t> a = DrawRealArt(false, w, h), b = DrawRealArt(true, w, h);
    size_t off = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      int worst = 0;
      for (int sh = 0; sh < 24; sh += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a[i] >> sh) & 255) - static_cast<int>((b[i] >> sh) & 255)));
      off += worst > 3;
    }
    EXPECT_LT(off, a.size() / 2000) << "pixels that differ by more than rounding";
  }
}

// Wide art in pieces: each within the texture limit, only rows that show anything, opaque pieces
// wholly opaque, and the pieces put back together make the very raster they were cut from.
TEST_F(DrawTest, ArtIsCutIntoPiecesThatMakeTheWholePictureAgain) {
  const char* svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">"
      "<circle cx=\"30\" cy=\"14\" r=\"6\" fill=\"#ff0000\"/>"
      "<rect x=\"0\" y=\"25\" width=\"100\" height=\"20\" fill=\"#00ff00\"/></svg>";
  std::ofstream(TestArtDir() + "/art/band.svg") << svg;
  SvgCache& cache = platform.drawer()->sprites();
  const int W = 5000, H = 400;
  const SpriteSurface& s = cache.GetSurface("band", W, H);
  ASSERT_FALSE(s.pieces.empty());
  EXPECT_EQ(s.w, W);
  EXPECT_FALSE(s.opaque);
  SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(whole, nullptr, 0);
  int opaqueRows = 0, top = H, bottom = 0;
  for (const SpritePiece& p : s.pieces) {
    EXPECT_LE(p.w, MAX_TEXTURE_SIZE);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y + p.h);
    if (p.opaque && p.x == 0) opaqueRows += p.h;
    SDL_Surface* copy = PieceAsArgb(p);
    SDL_SetSurfaceBlendMode(copy, SDL_BLENDMODE_NONE);
    SDL_Rect d{p.x, p.y, copy->w, copy->h};
    SDL_BlitSurface(copy, nullptr, whole, &d);
    SDL_FreeSurface(copy);
  }
  // Nothing above the circle's top (row 64 of 400) nor below the band's end (row 360).
  EXPECT_GE(top, 60);
  EXPECT_LE(bottom, 364);
  EXPECT_GE(opaqueRows, 150) << "the green band is copied without blending";
  const auto* px = static_cast<const uint32_t*>(whole->pixels);
  auto at = [&](int x, int y) { return px[y * whole->pitch / 4 + x]; };
  EXPECT_EQ(at(1500, 140) | 0xFF000000u, RED);
  EXPECT_EQ(at(4999, 300), GREEN);
  EXPECT_EQ(at(2048, 300), GREEN) << "no seam where two columns meet";
  EXPECT_EQ(at(10, 10) >> 24, 0u);
  SDL_FreeSurface(whole);
}

// Art rasterised ahead, in slices of time a band of rows at a time, is the very raster a frame
// would have made on the spot; a frame that needs it before it is done gets the same picture,
// and a frame after it is done rasterises nothing.
TEST(ArtAhead, IsTheRasterAFrameWouldMakeAndIsNotMadeAgain) {
  const std::string assets = RS_ASSETS_DIR;
  auto whole = [](const SpriteSurface& s) {
    std::vector<uint32_t> px(static_cast<size_t>(s.w) * s.h, 0);
    for (const SpritePiece& p : s.pieces) {
      SDL_Surface* c = PieceAsArgb(p);
      for (int y = 0; y < c->h; ++y)
        std::memcpy(&px[static_cast<size_t>(p.y + y) * s.w + p.x],
                    static_cast<const uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch,
                    static_cast<size_t>(c->w) * 4);
      SDL_FreeSurface(c);
    }
    return px;
  };
  // A backdrop full of shapes, at a phone's size and at 1080p.
  for (const auto& [w, h] : {std::pair{844, 390}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SvgCache plain(nullptr, assets, SDL_PIXELFORMAT_RGB888, true);
    const std::vector<uint32_t> expected = whole(plain.GetSurface("home_bg", w, h));
    for (const int slicesFirst : {-1, 3}) {  // done ahead; taken by a frame half-way
      SCOPED_TRACE(slicesFirst);
      SvgCache cache(nullptr, assets, SDL_PIXELFORMAT_RGB888, true);
      cache.Ahead(SvgCache::Kind::Surface, "home_bg", w, h);
      cache.Ahead(SvgCache::Kind::Upright, "particle_fire", 40, 40);
      int slices = 0;
      while ((slicesFirst < 0 || slices < slicesFirst) && cache.WorkAhead(1e-6)) ++slices;  // a band per slice
      EXPECT_GT(slices, 2) << "a big picture is done over several slices";
      const int before = cache.rasterisations;
      EXPECT_EQ(whole(cache.GetSurface("home_bg", w, h)), expected);
      if (slicesFirst < 0) {
        EXPECT_EQ(cache.rasterisations, before) << "nothing left to do in the frame";
        EXPECT_EQ(cache.aheadRasterisations, 2) << "the backdrop, the particle upright (its turns are drawn from it)";
      }
    }
  }
  SvgCache cache(nullptr, assets, SDL_PIXELFORMAT_RGB888, true);
  SvgCache plain(nullptr, assets, SDL_PIXELFORMAT_RGB888, true);
  cache.Ahead(SvgCache::Kind::Upright, "particle_fire", 40, 40, true);
  while (cache.WorkAhead(1)) {
  }
  const int before = cache.rasterisations;
  const SDL_Surface* upright = cache.GetUpright("particle_fire", 40, 40, true);
  const SDL_Surface* fresh = plain.GetUpright("particle_fire", 40, 40, true);
  EXPECT_EQ(cache.rasterisations, before);
  ASSERT_TRUE(upright && fresh);
  ASSERT_EQ(upright->w * upright->h, fresh->w * fresh->h);
  EXPECT_EQ(std::memcmp(upright->pixels, fresh->pixels, static_cast<size_t>(upright->pitch) * upright->h), 0);
}

// Drawing by hand visits only the spans where art shows: they must hold every visible pixel and
// nothing else, and only stretches long enough to be worth copying count as opaque.
TEST(PixelRuns, SpansHoldEveryVisiblePixelAndLongOpaqueStretchesStandApart) {
  struct Row {
    const char* what;
    const char* alpha;  // one character a pixel: '.' clear, 'h' half, 'O' opaque
    std::vector<PixelSpan> spans;
  } rows[] = {
      {"empty", "....................", {}},
      {"one edge pixel", ".........h..........", {{9, 1, false}}},
      {"short opaque run is blended", "..hOOOOh............", {{2, 6, false}}},
      {"long opaque run stands apart", ".hOOOOOOOOOh........", {{1, 1, false}, {2, 9, true}, {11, 1, false}}},
      {"opaque to both edges", "OOOOOOOOOOOOOOOOOOOO", {{0, 20, true}}},
      {"two shapes", "hh......OOOOOOOO..hh", {{0, 2, false}, {8, 8, true}, {18, 2, false}}},
  };
  const int W = 20, H = static_cast<int>(std::size(rows));
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const char c = rows[y].alpha[x];
      static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = (c == 'O'   ? 0xFFu
                                                                 : c == 'h' ? 0x80u
                                                                            : 0u)
                                                                    << 24 |
                                                                0x336699u;
    }
  PixelRuns runs;
  runs.Build(s);
  ASSERT_EQ(runs.rowStart.size(), static_cast<size_t>(H) + 1);
  for (int y = 0; y < H; ++y) {
    std::vector<PixelSpan> got(runs.spans.begin() + runs.rowStart[y], runs.spans.begin() + runs.rowStart[y + 1]);
    ASSERT_EQ(got.size(), rows[y].spans.size()) << rows[y].what;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].x, rows[y].spans[k].x) << rows[y].what;
      EXPECT_EQ(got[k].n, rows[y].spans[k].n) << rows[y].what;
      EXPECT_EQ(got[k].opaque, rows[y].spans[k].opaque) << rows[y].what;
    }
  }
  SDL_FreeSurface(s);
}

// Scenery under the opaque rows of a strip drawn later is left undrawn there: whatever the order
// and the strips' looks, the picture must be the one that drawing everything gives.
TEST_F(DrawTest, ScenerySkippedUnderALaterOpaqueStripLooksTheSame) {
  std::ofstream(TestArtDir() + "/art/lower_yellow.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
         "<rect x=\"0\" y=\"5\" width=\"20\" height=\"5\" fill=\"#ffff00\"/></svg>";
  constexpr uint32_t YELLOW = 0xFFFFFF00u;
  AddSprite("green", {0, 0, 0}, 24, 12);  // the sky
  auto strip = [&](const char* art, float y, float h) {
    auto* m = scene.CreateObject(art)->AddComponent<MeshRenderer>();
    m->gameObject->transform.localPosition = {0, y, 0};
    m->size = {scene.VisibleWidth(), h};
    m->material.mainTexture = MakeSprite(art, 20, 10);
    return m;
  };
  MeshRenderer* back = strip("halves", 0, 8);          // rows 18-90, opaque: red, then blue
  MeshRenderer* front = strip("lower_yellow", -2, 6);  // rows 45-99: clear, then yellow from 72
  struct Case {
    const char* what;
    int backOrder, frontOrder;
    float frontAlpha;
    uint32_t underBoth, underClearFront, belowBack, sky;
  } cases[] = {
      {"front drawn last hides the back", 0, 1, 1, YELLOW, RED, YELLOW, GREEN},
      {"back drawn last hides the front", 1, 0, 1, RED, RED, YELLOW, GREEN},
      {"a faded front hides nothing", 0, 1, 0.5f, 0, RED, 0, GREEN},
  };
  for (const Case& c : cases) {
    back->sortingOrder = c.backOrder, front->sortingOrder = c.frontOrder;
    front->material.color.a = c.frontAlpha;
    platform.Draw(scene);
    const uint32_t both = PixelAt(48, 85), below = PixelAt(48, 95);
    if (c.underBoth)
      EXPECT_EQ(both, c.underBoth) << c.what;
    else
      EXPECT_TRUE(((both >> 16) & 0xFF) > 0xC0 && ((both >> 8) & 0xFF) > 0x60 && ((both >> 8) & 0xFF) < 0xA0)
          << c.what << ": half yellow over red, got " << std::hex << both;
    EXPECT_EQ(PixelAt(48, 55), c.underClearFront) << c.what;
    if (c.belowBack) {
      EXPECT_EQ(below, c.belowBack) << c.what;
    }
    EXPECT_EQ(PixelAt(48, 10), c.sky) << c.what;
  }
}

// Tiles side by side (a parallax layer) hide the sky under their opaque rows only where they
// meet across the whole width. Each case follows a frame in which the tiles met, so a row left
// undrawn where it should not be would still show that frame's yellow.
TEST_F(DrawTest, SkySkippedUnderTilesThatMeetLooksTheSame) {
  std::ofstream(TestArtDir() + "/art/lower_yellow.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
         "<rect x=\"0\" y=\"5\" width=\"20\" height=\"5\" fill=\"#ffff00\"/></svg>";
  constexpr uint32_t YELLOW = 0xFFFFFF00u;
  AddSprite("green", {0, 0, 0}, 24, 12);  // the sky
  // 99 pixels wide, rows 47-97: clear, then yellow from row 72.
  SpriteRenderer* left = AddSprite("lower_yellow", {-32.0f / 3 + 5.5f, -2, 0}, 11, 5.5f);
  SpriteRenderer* right = AddSprite("lower_yellow", {-32.0f / 3 + 16.5f, -2, 0}, 11, 5.5f);
  left->sortingLayer = right->sortingLayer = 1;
  struct Case {
    const char* what;
    float rightX, rightAlpha;
    int x;
    bool halfYellow;
    uint32_t want;
  } cases[] = {
      {"meeting tiles show themselves", 16.5f, 1, 150, false, YELLOW},
      {"the sky shows in a gap between them", 18.5f, 1, 108, false, GREEN},
      {"the sky shows under a faded tile", 16.5f, 0.5f, 150, true, 0},
  };
  for (const Case& c : cases) {
    right->gameObject->transform.localPosition = {-32.0f / 3 + 16.5f, -2, 0};
    right->color.a = 1;
    platform.Draw(scene);
    right->gameObject->transform.localPosition = {-32.0f / 3 + c.rightX, -2, 0};
    right->color.a = c.rightAlpha;
    platform.Draw(scene);
    EXPECT_EQ(PixelAt(c.x, 60), GREEN) << c.what << ": the clear part";
    const uint32_t p = PixelAt(c.x, 85);
    if (c.halfYellow)
      EXPECT_TRUE(((p >> 16) & 0xFF) > 0x60 && ((p >> 16) & 0xFF) < 0xA0 && ((p >> 8) & 0xFF) == 0xFF)
          << c.what << ": half yellow over green, got " << std::hex << p;
    else
      EXPECT_EQ(p, c.want) << c.what;
    EXPECT_EQ(PixelAt(50, 85), YELLOW) << c.what << ": the left tile";
  }
}

// A faded plain panel (the HUD's band) is blended by hand: to exactly the values the renderer's
// own blended fill gives, for any colour and fade.
TEST_F(DrawTest, AFadedPanelBlendsAsTheRenderersOwnFill) {
  AddSprite("halves", {0, 0, 0}, 24, 12);  // red on the left, blue on the right
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* panel = scene.CreateObject("panel", canvas);
  panel->AddComponent<RectTransform>()->stretch = true;
  Image* img = panel->AddComponent<Image>();
  SDL_Surface* ref = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* soft = SDL_CreateSoftwareRenderer(ref);
  const Color looks[] = {{0.02f, 0.04f, 0.05f, 0.32f}, {1, 1, 1, 0.5f}, {0.3f, 0.9f, 0.1f, 0.99f}, {1, 0, 0.5f, 0.01f}};
  for (const Color& c : looks) {
    img->color = c;
    platform.Draw(scene);
    for (const uint32_t under : {RED, BLUE}) {
      SDL_SetRenderDrawBlendMode(soft, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(soft, (under >> 16) & 255, (under >> 8) & 255, under & 255, 255);
      SDL_RenderClear(soft);
      SDL_SetRenderDrawBlendMode(soft, SDL_BLENDMODE_BLEND);
      const auto byte = [](float v) { return static_cast<Uint8>(std::lround(v * 255)); };
      SDL_SetRenderDrawColor(soft, byte(c.r), byte(c.g), byte(c.b), byte(c.a));
      SDL_RenderFillRect(soft, nullptr);
      SDL_RenderFlush(soft);
      const uint32_t want = *static_cast<const uint32_t*>(ref->pixels) | 0xFF000000u;
      EXPECT_EQ(PixelAt(under == RED ? 40 : 150, 50), want) << "alpha " << c.a << " over " << std::hex << under;
    }
  }
  SDL_DestroyRenderer(soft);
  SDL_FreeSurface(ref);
}

namespace {
// Pixels of every kind: random channels, and alphas that are often none or full.
SDL_Surface* RandomPixels(int w, int h, Uint32 format, uint32_t seed) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  uint32_t x = seed;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w; ++i) {
      x = x * 1664525u + 1013904223u;
      uint32_t p = x;
      const uint32_t kind = (x >> 3) % 4;
      if (kind == 0) p &= 0x00FFFFFFu;
      if (kind == 1) p |= 0xFF000000u;
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[i] = p;
    }
  return s;
}
// One row in which each channel takes every value, and one pixel more (an odd width).
SDL_Surface* EveryByte(Uint32 format) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 258, 1, 32, format);
  for (uint32_t i = 0; i < 258; ++i) static_cast<uint32_t*>(s->pixels)[i] = (i % 256) * 0x01010101u;
  return s;
}
uint32_t At(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
}
// One art pixel p tinted and faded over a target pixel q, channel by channel, each step rounded
// to nearest: what the hand blend must give.
uint32_t ReferenceBlend(uint32_t p, uint32_t q, uint32_t r, uint32_t g, uint32_t b, uint32_t alpha, bool keepAlpha) {
  const uint32_t a = ((p >> 24) * alpha + 127) / 255;
  if (a == 0) return q;
  const uint32_t tint[3] = {b, g, r};
  uint32_t out = keepAlpha ? 0xFF000000u : (q & 0xFF000000u);
  for (int c = 0; c < 3; ++c) {
    const uint32_t s = (((p >> (8 * c)) & 255) * tint[c] + 127) / 255;
    out |= ((s * a + ((q >> (8 * c)) & 255) * (255 - a) + 127) / 255) << (8 * c);
  }
  return out;
}
// Red and blue trade places: a pixel as a target that holds its bytes R, G, B, A has it.
uint32_t SwapRedBlue(uint32_t p) {
  return (p & 0xFF00FF00u) | ((p >> 16) & 255) | ((p & 255) << 16);
}
}  // namespace

// The HUD's band, text and particles are blended by hand, two pixels at a time: over targets of
// any content, with and without alpha, of odd widths, in either order of red and blue (the
// browser's canvas has red first), every pixel must be the plain per-channel result (for the
// band, that of the renderer's own blended fill).
TEST(HandBlend, GivesThePlainPerChannelValuesOverAnyPixels) {
  constexpr int W = 7, H = 5;  // odd: a last pixel without a partner
  for (const Uint32 format :
       {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const SDL_Rect all{0, 0, W, H};
    struct Look {
      Uint8 r, g, b, a;
    } looks[] = {{255, 255, 255, 255}, {255, 255, 255, 128}, {5, 10, 13, 82}, {255, 0, 128, 3}, {77, 230, 25, 252}};
    for (const Look& l : looks) {
      SCOPED_TRACE(std::to_string(l.r) + "," + std::to_string(l.g) + "," + std::to_string(l.b) + "," +
                   std::to_string(l.a));
      // The band: against SDL's own blended fill, over every value of every channel.
      SDL_Surface* mine = EveryByte(format);
      SDL_Surface* theirs = EveryByte(format);
      SDL_Renderer* soft = SDL_CreateSoftwareRenderer(theirs);
      SDL_SetRenderDrawBlendMode(soft, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(soft, l.r, l.g, l.b, l.a);
      const SDL_Rect box{1, 0, mine->w - 1, 1}, whole{0, 0, mine->w, 1};
      SDL_RenderFillRect(soft, &box);
      SDL_RenderFlush(soft);
      ASSERT_TRUE(BlendFill(mine, box, whole, l.r, l.g, l.b, l.a));
      for (int x = 0; x < mine->w; ++x) ASSERT_EQ(At(mine, x, 0), At(theirs, x, 0)) << "fill at " << x;
      SDL_DestroyRenderer(soft);
      SDL_FreeSurface(theirs);
      SDL_FreeSurface(mine);
      // Art, over every pixel of its box and over where it shows alone.
      SDL_Surface* art = RandomPixels(W, H, SDL_PIXELFORMAT_ARGB8888, 99);
      PixelRuns runs;
      runs.Build(art);
      const PixelRuns* const ways[] = {nullptr, &runs};
      for (const PixelRuns* r : ways) {
        SDL_Surface* before = RandomPixels(W, H, format, 3);
        SDL_Surface* after = RandomPixels(W, H, format, 3);
        ASSERT_TRUE(BlendTinted(art, after, all, all, l.r, l.g, l.b, l.a, r));
        const bool keepAlpha = SDL_ISPIXELFORMAT_ALPHA(format);
        const bool redFirst = format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
        const auto ours = [&](uint32_t p) { return redFirst ? SwapRedBlue(p) : p; };  // as B, G, R, A
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            ASSERT_EQ(ours(At(after, x, y)),
                      ReferenceBlend(At(art, x, y), ours(At(before, x, y)), l.r, l.g, l.b, l.a, keepAlpha))
                << (r ? "by runs" : "whole box") << " at " << x << "," << y;
        SDL_FreeSurface(before);
        SDL_FreeSurface(after);
      }
      SDL_FreeSurface(art);
    }
  }
}

// A fading label is blended over a copy of what lies under it, straight onto the target: every
// pixel its art shows in must be what the hand blend gives over the copy's pixel, at every fade,
// and every other pixel of the target must be left as it was.
TEST(HandBlend, AFadeOverACopyIsTheBlendOverTheCopysPixels) {
  constexpr int W = 7, H = 5;
  for (const Uint32 format :
       {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const bool keepAlpha = SDL_ISPIXELFORMAT_ALPHA(format);
    const bool redFirst = format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
    const auto ours = [&](uint32_t p) { return redFirst ? SwapRedBlue(p) : p; };  // as B, G, R, A
    SDL_Surface* art = RandomPixels(W, H, SDL_PIXELFORMAT_ARGB8888, 99);
    PixelRuns runs;
    runs.Build(art);
    // The target is bigger than the art, and the copy is of a rectangle of it the art lies in.
    const SDL_Rect at{2, 1, W, H}, copyRect{1, 0, W + 2, H + 2};
    SDL_Surface* copy = RandomPixels(copyRect.w, copyRect.h, format, 3);
    const auto* under = static_cast<const Uint32*>(copy->pixels);
    for (const int alpha : {0, 1, 3, 82, 128, 200, 254, 255}) {
      SCOPED_TRACE(alpha);
      SDL_Surface* target = RandomPixels(W + 4, H + 3, format, 5);
      SDL_Surface* before = RandomPixels(W + 4, H + 3, format, 5);
      ASSERT_TRUE(FadeOver(art, runs, at, copyRect, static_cast<Uint8>(alpha), target, under, copyRect));
      for (int y = 0; y < target->h; ++y)
        for (int x = 0; x < target->w; ++x) {
          const bool onArt = x >= at.x && x < at.x + W && y >= at.y && y < at.y + H;
          if (!onArt || (At(art, x - at.x, y - at.y) >> 24) == 0) {
            ASSERT_EQ(At(target, x, y), At(before, x, y)) << "left alone at " << x << "," << y;
            continue;
          }
          const uint32_t q = At(copy, x - copyRect.x, y - copyRect.y);
          ASSERT_EQ(ours(At(target, x, y)),
                    ReferenceBlend(At(art, x - at.x, y - at.y), ours(q), 255, 255, 255, alpha, keepAlpha))
              << "at " << x << "," << y;
        }
      SDL_FreeSurface(before);
      SDL_FreeSurface(target);
    }
    SDL_FreeSurface(copy);
    SDL_FreeSurface(art);
  }
}

namespace {
// The picture turned whole first, as particles once were (clockwise about its centre onto a box
// just big enough, sampled bilinearly with premultiplied alpha, in floating point), to be blended
// as it is afterwards: what turning while drawing must look like.
SDL_Surface* TurnedWhole(const SDL_Surface* src, int degrees) {
  const double r = degrees * 3.14159265358979323846 / 180, c = std::cos(r), s = std::sin(r);
  const int w = src->w, h = src->h;
  const SDL_Point box = TurnedSize(w, h, degrees);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, box.x, box.y, 32, SDL_PIXELFORMAT_ARGB8888);
  const double scx = w * 0.5, scy = h * 0.5, ocx = box.x * 0.5, ocy = box.y * 0.5;
  auto at = [&](int x, int y, double* px) {
    const uint32_t p = x < 0 || y < 0 || x >= w || y >= h ? 0 : At(src, x, y);
    const double a = (p >> 24) / 255.0;
    px[0] = a, px[1] = ((p >> 16) & 255) * a, px[2] = ((p >> 8) & 255) * a, px[3] = (p & 255) * a;
  };
  for (int y = 0; y < box.y; ++y)
    for (int x = 0; x < box.x; ++x) {
      const double dx = x + 0.5 - ocx, dy = y + 0.5 - ocy;
      const double fx = dx * c + dy * s + scx - 0.5, fy = -dx * s + dy * c + scy - 0.5;
      const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      const double tx = fx - x0, ty = fy - y0;
      double p00[4], p10[4], p01[4], p11[4], m[4];
      at(x0, y0, p00), at(x0 + 1, y0, p10), at(x0, y0 + 1, p01), at(x0 + 1, y0 + 1, p11);
      for (int k = 0; k < 4; ++k)
        m[k] = (p00[k] * (1 - tx) + p10[k] * tx) * (1 - ty) + (p01[k] * (1 - tx) + p11[k] * tx) * ty;
      uint32_t p = 0;
      if (m[0] > 1e-6) {
        auto ch = [&](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v / m[0]), 0L, 255L)); };
        p = (static_cast<uint32_t>(std::lround(m[0] * 255)) << 24) | (ch(m[1]) << 16) | (ch(m[2]) << 8) | ch(m[3]);
      }
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch)[x] = p;
    }
  return out;
}
}  // namespace

// Particles and tilted sprites are turned from the upright raster while they are drawn, in fixed
// point: every pixel must be within a couple of levels of the picture turned whole and then
// blended, in every pixel order, at any turn, size and look, and nothing outside its box touched.
TEST(HandBlend, TurningWhileDrawingLooksAsTurningFirst) {
  SvgCache cache(nullptr, RS_ASSETS_DIR, SDL_PIXELFORMAT_RGB888, true);
  // Noise, every pixel unlike its neighbours, is the worst case of the rounding at each step.
  struct Art {
    const char* what;
    SDL_Surface* surface;
    int tolerance;  // levels of 255, in any colour channel
  } arts[] = {
      {"noise", RandomPixels(9, 5, SDL_PIXELFORMAT_ARGB8888, 7), 3},
      {"noise, tall", RandomPixels(6, 17, SDL_PIXELFORMAT_ARGB8888, 11), 3},
      {"a puff of fire", SDL_DuplicateSurface(const_cast<SDL_Surface*>(cache.GetUpright("particle_fire", 37, 37))), 2},
      {"smoke, wide", SDL_DuplicateSurface(const_cast<SDL_Surface*>(cache.GetUpright("particle_smoke", 64, 30))), 2},
  };
  struct Look {
    Uint8 r, g, b, a;
  } looks[] = {{255, 255, 255, 255}, {255, 180, 60, 200}, {5, 10, 13, 82}, {255, 255, 255, 3}};
  const int turns[] = {0, 1, 22, 45, 90, 135, 180, 203, 270, 338, 359};
  for (const Uint32 format :
       {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const bool keepAlpha = SDL_ISPIXELFORMAT_ALPHA(format);
    const bool redFirst = format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
    const auto ours = [&](uint32_t p) { return redFirst ? SwapRedBlue(p) : p; };
    for (const Art& art : arts)
      for (const int degrees : turns)
        for (const Look& l : looks) {
          SCOPED_TRACE(std::string(art.what) + ", " + std::to_string(degrees) + " degrees, look " +
                       std::to_string(l.r) + "," + std::to_string(l.g) + "," + std::to_string(l.b) + "," +
                       std::to_string(l.a));
          ASSERT_NE(art.surface, nullptr);
          SDL_Surface* whole = TurnedWhole(art.surface, degrees);
          SDL_Surface* turnable = Turnable(art.surface);
          const SDL_Point box = TurnedSize(art.surface->w, art.surface->h, degrees);
          const SDL_Rect at{3, 2, box.x, box.y}, all{0, 0, box.x + 6, box.y + 5};
          SDL_Surface* before = RandomPixels(all.w, all.h, format, 5);
          SDL_Surface* after = RandomPixels(all.w, all.h, format, 5);
          ASSERT_TRUE(BlendTurned(turnable, after, at, degrees, all, l.r, l.g, l.b, l.a, TurnedReach(turnable)));
          int worst = 0;
          for (int y = 0; y < all.h; ++y)
            for (int x = 0; x < all.w; ++x) {
              const uint32_t got = ours(At(after, x, y)), under = ours(At(before, x, y));
              SDL_Point p{x, y};
              if (!SDL_PointInRect(&p, &at)) {
                ASSERT_EQ(got, under) << "outside its box at " << x << "," << y;
                continue;
              }
              const uint32_t turned = At(whole, x - at.x, y - at.y);
              const uint32_t want = ReferenceBlend(turned, under, l.r, l.g, l.b, l.a, keepAlpha);
              for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(static_cast<int>((got >> (8 * k)) & 255) -
                                                 static_cast<int>((want >> (8 * k)) & 255)));
              // Whether the art shows at all may tip at the faintest edge, which a target with
              // alpha tells by its alpha.
              const bool faintest = (((turned >> 24) * l.a + 127) / 255) <= 1;
              if (!faintest) {
                ASSERT_EQ(got >> 24, want >> 24) << "alpha at " << x << "," << y;
              }
            }
          EXPECT_LE(worst, art.tolerance);
          SDL_FreeSurface(before);
          SDL_FreeSurface(after);
          SDL_FreeSurface(turnable);
          SDL_FreeSurface(whole);
        }
  }
  for (const Art& art : arts) SDL_FreeSurface(art.surface);
}

// Drawn partly off the target or across the clip, a turned picture gives, inside the clip, the
// very pixels it gives drawn whole, and touches nothing outside the clip.
TEST(HandBlend, ATurnedPictureIsCutAtTheTargetsEdgesAndItsClip) {
  constexpr int W = 40, H = 30, MARGIN = 50;
  SDL_Surface* noise = RandomPixels(23, 15, SDL_PIXELFORMAT_ARGB8888, 21);
  SDL_Surface* art = Turnable(noise);
  const SDL_Point box = TurnedSize(noise->w, noise->h, 33);
  struct Case {
    const char* what;
    int x, y;
    SDL_Rect clip;
  } cases[] = {
      {"off the top left", -12, -9, {0, 0, W, H}},
      {"off the bottom right", W - 10, H - 7, {0, 0, W, H}},
      {"off the left, half way down", -25, H / 2 - 10, {0, 0, W, H}},
      {"across a clip inside", 5, 3, {10, 8, 15, 9}},
      {"a corner in a small clip", 2, 2, {26, 22, 10, 5}},
      {"wholly outside the clip", 2, 2, {35, 0, 5, 5}},
      {"over every edge", -5, -5, {0, 0, W, H}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_Surface* target = RandomPixels(W, H, SDL_PIXELFORMAT_RGB888, 4);
    SDL_Surface* before = RandomPixels(W, H, SDL_PIXELFORMAT_RGB888, 4);
    SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, W + 2 * MARGIN, H + 2 * MARGIN, 32, SDL_PIXELFORMAT_RGB888);
    SDL_FillRect(big, nullptr, 0);
    SDL_Rect inBig{MARGIN, MARGIN, W, H};
    SDL_BlitSurface(before, nullptr, big, &inBig);
    const SDL_Rect bigAll{0, 0, big->w, big->h};
    ASSERT_TRUE(BlendTurned(art, big, {c.x + MARGIN, c.y + MARGIN, box.x, box.y}, 33, bigAll, 250, 200, 90, 230,
                            TurnedReach(art)));
    ASSERT_TRUE(BlendTurned(art, target, {c.x, c.y, box.x, box.y}, 33, c.clip, 250, 200, 90, 230, TurnedReach(art)));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        SDL_Point p{x, y};
        ASSERT_EQ(At(target, x, y), SDL_PointInRect(&p, &c.clip) ? At(big, x + MARGIN, y + MARGIN) : At(before, x, y))
            << x << "," << y;
      }
    SDL_FreeSurface(big);
    SDL_FreeSurface(before);
    SDL_FreeSurface(target);
  }
  SDL_FreeSurface(art);
  SDL_FreeSurface(noise);
}

// A turned picture drawn again in the next frame is blended from the samples its first draw
// kept: for every turn, look, pixel order and clip, those are the very pixels turning while
// drawing gives, to the byte, and nothing outside the clip is touched.
TEST(HandBlend, KeptTurnedSamplesDrawTheVeryPixelsOfTurningWhileDrawing) {
  SvgCache cache(nullptr, RS_ASSETS_DIR, SDL_PIXELFORMAT_RGB888, true);
  struct Art {
    const char* what;
    SDL_Surface* surface;
  } arts[] = {
      {"noise", RandomPixels(9, 5, SDL_PIXELFORMAT_ARGB8888, 7)},
      {"a puff of fire", SDL_DuplicateSurface(const_cast<SDL_Surface*>(cache.GetUpright("particle_fire", 37, 37)))},
      {"smoke, wide", SDL_DuplicateSurface(const_cast<SDL_Surface*>(cache.GetUpright("particle_smoke", 64, 30)))},
  };
  struct Look {
    Uint8 r, g, b, a;
  } looks[] = {{255, 255, 255, 255}, {255, 180, 60, 200}, {5, 10, 13, 3}};
  const int turns[] = {1, 22, 45, 90, 180, 203, 270, 338, 359};
  for (const Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    for (const Art& art : arts) {
      ASSERT_NE(art.surface, nullptr);
      SDL_Surface* turnable = Turnable(art.surface);
      const float reach = TurnedReach(turnable);
      for (const int degrees : turns) {
        const SDL_Point box = TurnedSize(art.surface->w, art.surface->h, degrees);
        TurnedSamples kept;
        ASSERT_TRUE(TurnSamples(turnable, box, degrees, reach, format, kept));
        const SDL_Rect all{0, 0, box.x + 8, box.y + 6};
        // The whole box; cut by the target's edges; a clip across its middle, starting on an
        // odd column; one column of it.
        const SDL_Rect places[][2] = {{{3, 2, box.x, box.y}, all},
                                      {{-5, -4, box.x, box.y}, all},
                                      {{4, 1, box.x, box.y}, {7, box.y / 3, box.x / 2, box.y / 3 + 1}},
                                      {{2, 3, box.x, box.y}, {5 + box.x / 2, 0, 1, all.h}}};
        for (const Look& l : looks)
          for (const auto& [at, clip] : places) {
            SCOPED_TRACE(std::string(art.what) + ", " + std::to_string(degrees) + " degrees at " +
                         std::to_string(at.x) + "," + std::to_string(at.y) + ", look " + std::to_string(l.r) + "," +
                         std::to_string(l.a));
            SDL_Surface* drawn = RandomPixels(all.w, all.h, format, 5);
            SDL_Surface* fromKept = RandomPixels(all.w, all.h, format, 5);
            ASSERT_TRUE(BlendTurned(turnable, drawn, at, degrees, clip, l.r, l.g, l.b, l.a, reach));
            ASSERT_TRUE(BlendSamples(kept, fromKept, at, clip, l.r, l.g, l.b, l.a));
            for (int y = 0; y < all.h; ++y)
              for (int x = 0; x < all.w; ++x) ASSERT_EQ(At(fromKept, x, y), At(drawn, x, y)) << x << "," << y;
            SDL_FreeSurface(drawn);
            SDL_FreeSurface(fromKept);
          }
      }
      SDL_FreeSurface(turnable);
    }
  }
  for (const Art& art : arts) SDL_FreeSurface(art.surface);
}

// A turned sprite drawn from what earlier frames kept of it is the picture a drawer that keeps
// nothing makes, frame after frame: through moves at one turn, a flip at that turn, a new size,
// the same turn given another way, a new tint, and back to a turn kept before.
TEST_F(DrawTest, ATurnedSpriteDrawnAgainIsWhatADrawerThatKeepsNothingDraws) {
  AddSprite("green", {0, 0, 0}, 24, 12);  // the sky
  SpriteRenderer* shot = AddSprite("halves", {-3, 1, 0}, 3, 1.5f);
  shot->sortingLayer = 1;
  Transform& tr = shot->gameObject->transform;
  SdlPlatform fresh;
  PlatformOptions o;
  o.offscreen = true, o.width = 192, o.height = 108, o.audio = false, o.assetsDir = TestArtDir();
  std::string error;
  ASSERT_TRUE(fresh.Init(o, error)) << error;
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"turned", [&] { tr.localRotation = 30; }},
      {"moved at that turn", [&] { tr.localPosition.x += 0.7f; }},
      {"moved again", [&] { tr.localPosition.y -= 0.4f; }},
      {"flipped at that turn", [&] { shot->flipX = true; }},
      {"bigger",
       [&] {
         tr.localScale = {1.4f, 1.4f, 1};
       }},
      {"the same turn less a whole one", [&] { tr.localRotation = 30 - 360; }},
      {"tinted and faded",
       [&] {
         shot->color = {1, 0.5f, 0.2f, 0.6f};
       }},
      {"unflipped, the size before",
       [&] {
         shot->flipX = false, tr.localScale = {1, 1, 1};
       }},
      {"another turn", [&] { tr.localRotation = 115; }},
      {"back to the first",
       [&] {
         tr.localRotation = 30, shot->color = {1, 1, 1, 1};
       }},
  };
  std::vector<uint32_t> kept, whole;
  int w = 0, h = 0, fw = 0, fh = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    platform.Draw(scene);
    ASSERT_TRUE(platform.ReadPixels(kept, w, h));
    fresh.drawer()->Forget();
    fresh.ForceRedraw();
    fresh.Draw(scene);
    ASSERT_TRUE(fresh.ReadPixels(whole, fw, fh));
    ASSERT_EQ(kept.size(), whole.size());
    size_t differ = 0;
    for (size_t i = 0; i < kept.size(); ++i) differ += kept[i] != whole[i];
    EXPECT_EQ(differ, 0u);
  }
}

// A frame of the world is drawn again only where something changed, over what the target still
// holds of the frame before. Every such frame must be the very picture a whole new frame gives,
// through moves, scrolls, texts and fades, things coming and going, a faded overlay over the
// world, a menu's backdrop hiding it and going away again, a sky that no longer covers the view,
// and a new output size.
// A tile of a parallax layer moves every frame: only the rows where its art is count as changed,
// not the clear rows above its hills, nor a margin around it.
TEST_F(DrawTest, AMovingTileIsDrawnAgainOnlyWhereItsArtIs) {
  WriteHillsArt();
  AddSprite("green", {0, 0, 0}, 24, 12);  // the sky
  // 99 pixels wide, rows 47-97: clear, then yellow from row 72.
  SpriteRenderer* hills = AddSprite("lower_yellow", {0, -2, 0}, 11, 5.5f);
  hills->sortingLayer = 1;
  platform.Draw(scene);
  for (const float dx : {1.0f, 0.5f, 2.0f}) {
    SCOPED_TRACE(dx);
    hills->gameObject->transform.localPosition.x += dx / K;
    platform.Draw(scene);
    const std::vector<SDL_Rect>& repainted = platform.drawer()->repainted();
    ASSERT_FALSE(repainted.empty());
    for (const SDL_Rect& r : repainted) EXPECT_GE(r.y, 64) << "the cells from row 64 hold the yellow";
  }
}

TEST_F(DrawTest, AFrameDrawnOnlyWhereItChangedIsTheWholeFrame) {
  SpriteRenderer* sky = AddSprite("green", {0, 0, 0}, 24, 12);
  auto* strip = scene.CreateObject("strip")->AddComponent<MeshRenderer>();
  strip->gameObject->transform.localPosition = {0, -4, 0};
  strip->size = {scene.VisibleWidth(), 3};
  strip->material.mainTexture = MakeSprite("halves", 20, 10);
  strip->sortingLayer = 1;
  SpriteRenderer* plane = AddSprite("red", {-6, 3, 0}, 1.5f, 1);
  plane->sortingLayer = 2;
  SpriteRenderer* glow = AddSprite("blue", {4, 3, 0}, 1, 1);
  glow->sortingLayer = 2, glow->blend = BlendMode::Additive, glow->color = {1, 1, 1, 0.5f};
  SpriteRenderer* shot = AddSprite("halves", {0, 0, 0}, 1, 0.5f);
  shot->sortingLayer = 2;
  shot->gameObject->SetActive(false);
  WriteHillsArt();
  SpriteRenderer* hills = AddSprite("lower_yellow", {2, -1, 0}, 8, 4);  // clear above its yellow half
  hills->sortingLayer = 1;
  SpriteRenderer* hill = AddSprite("round_hill", {-5, -2, 0}, 10, 5);  // a wide one, in front of the hills
  hill->sortingLayer = 1, hill->sortingOrder = 1;
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* band = scene.CreateObject("band", canvas);
  auto* bandRect = band->AddComponent<RectTransform>();
  bandRect->anchor = bandRect->pivot = {0.5f, 1};
  bandRect->size = {1920, 150};
  band->AddComponent<Image>()->color = {0, 0, 0.3f, 0.5f};
  GameObject* score = scene.CreateObject("score", canvas);
  score->AddComponent<RectTransform>()->size = {600, 150};
  score->transform.localPosition = {0, 460, 0};
  Text* scoreText = score->AddComponent<Text>();
  scoreText->text = "12";
  scoreText->fontSize = 100;
  GameObject* overlay = scene.CreateObject("overlay", canvas);
  overlay->AddComponent<RectTransform>()->stretch = true;
  overlay->AddComponent<Image>()->color = {0, 0, 0, 0.6f};
  overlay->SetActive(false);
  GameObject* menu = scene.CreateObject("menu", canvas);
  menu->AddComponent<RectTransform>()->stretch = true;
  menu->AddComponent<Image>()->sprite = MakeSprite("blue");
  menu->SetActive(false);

  SdlPlatform fresh;  // draws every frame whole, for comparison
  PlatformOptions o;
  o.offscreen = true, o.width = 192, o.height = 108, o.audio = false, o.assetsDir = TestArtDir();
  std::string error;
  ASSERT_TRUE(fresh.Init(o, error)) << error;
  const auto move = [](SpriteRenderer* r, float dx, float dy) {
    Vector3& p = r->gameObject->transform.localPosition;
    p.x += dx, p.y += dy;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool cheap;  // drawn again only in part
  } steps[] = {
      {"the first frame", [] {}, false},
      {"a plane moves", [&] { move(plane, 0.5f, -0.2f); }, true},
      {"a plane turns and fades", [&] { plane->gameObject->transform.localRotation = 20, plane->color.a = 0.7f; },
       true},
      {"a shot comes", [&] { shot->gameObject->SetActive(true); }, true},
      {"the shot flies, the glow swells",
       [&] {
         move(shot, 1, 0), glow->gameObject->transform.localScale = {1.3f, 1.3f, 1};
       },
       true},
      {"the strip scrolls", [&] { strip->material.mainTextureOffset.x += 0.13f; }, true},
      {"the hills slide a pixel", [&] { move(hills, -1.0f / K, 0); }, true},
      {"the hills slide less than a pixel", [&] { move(hills, -0.3f / K, 0); }, true},
      {"the hills rise into the plane", [&] { move(hills, 0, 2.5f); }, true},
      {"the round hill slides over the hills", [&] { move(hill, 4.3f, 0.6f); }, true},
      {"the round hill slides on, a pixel", [&] { move(hill, 1.0f / K, 0); }, true},
      {"the hills slide under it", [&] { move(hills, -1.7f, -0.4f); }, true},
      {"the round hill goes", [&] { hill->gameObject->SetActive(false); }, true},
      {"and comes back, under the sky's edge", [&] { hill->gameObject->SetActive(true), move(hill, 0, 3); }, true},
      {"the score changes", [&] { scoreText->text = "1250"; }, true},
      {"the shot goes", [&] { shot->gameObject->SetActive(false); }, true},
      {"the plane flies under the band", [&] { move(plane, 0, 2.2f); }, true},
      {"a pause overlay", [&] { overlay->SetActive(true); }, false},
      {"the game goes on under it", [&] { move(plane, -1, -1); }, true},
      {"the overlay goes", [&] { overlay->SetActive(false); }, false},
      {"a menu hides the world", [&] { menu->SetActive(true); }, false},
      {"the world moves behind it", [&] { move(plane, 1, 0); }, false},
      {"the menu goes", [&] { menu->SetActive(false); }, false},
      {"then a move again", [&] { move(plane, 0.3f, 0); }, true},
      {"the sky no longer covers the view", [&] { move(sky, 0, 8); }, false},
      {"a move over the bare view", [&] { move(plane, 0.4f, -0.1f); }, true},
      {"the sky back", [&] { move(sky, 0, -8); }, false},
      {"a new output size", [&] { platform.SetOutputSize(240, 108), fresh.SetOutputSize(240, 108); }, false},
      {"a move in it", [&] { move(plane, -0.5f, 0.5f); }, true},
      {"a move under the score",
       [&] {
         plane->gameObject->transform.localPosition = {0, 5, 0};
       },
       true},
  };
  std::vector<uint32_t> whole, now;
  int w = 0, h = 0, fw = 0, fh = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    platform.Draw(scene);
    EXPECT_EQ(!platform.drawer()->repainted().empty(), s.cheap);
    ASSERT_TRUE(platform.ReadPixels(now, w, h));
    fresh.ForceRedraw();
    fresh.Draw(scene);
    ASSERT_TRUE(fresh.ReadPixels(whole, fw, fh));
    ASSERT_EQ(w, fw);
    ASSERT_EQ(now.size(), whole.size());
    size_t differ = 0, first = 0;
    for (size_t i = now.size(); i-- > 0;)
      if (now[i] != whole[i]) ++differ, first = i;
    EXPECT_EQ(differ, 0u) << "pixels unlike the whole frame's, the first at (" << first % static_cast<size_t>(w) << ", "
                          << first / static_cast<size_t>(w) << "): " << std::hex << now[first] << " for "
                          << whole[first];
  }
}

// A sky rastered wider than the view whose edge columns are not opaque (an SVG rasteriser
// leaves the last one a little see-through) still hides everything under the view, so the frame need not be
// cleared first; once a soft edge is in the view, what is under it is black, never the frame
// before.
TEST_F(DrawTest, ASkyWithSoftEdgesHidesWhatWasThereOnlyWhereItIsOpaque) {
  std::ofstream(TestArtDir() + "/art/soft_sky.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"10\" viewBox=\"0 0 100 10\">"
         "<rect x=\"8\" y=\"0\" width=\"92\" height=\"10\" fill=\"#00ff00\"/></svg>";
  SpriteRenderer* sky = AddSprite("red", {0, 0, 0}, 30, 14);
  const Sprite* red = sky->sprite;
  // 225 output pixels wide for a view of 192, the first 18 of them clear.
  const Sprite* soft = MakeSprite("soft_sky", 2500, 1400);
  struct Case {
    const char* what;
    float x;         // of the sky's centre
    int column;      // a column to look at
    uint32_t there;  // what it shows
  } cases[] = {
      {"the clear edge left of the view", -0.389f, 0, GREEN},  // the sky from x = -20
      {"the clear edge in the view", 1.278f, 5, BLACK},        // from x = -5
      {"the clear edge in the view, beside it", 1.278f, 20, GREEN},
  };
  for (const Case& c : cases) {
    sky->sprite = red, sky->color.a = 1;
    sky->gameObject->transform.localPosition = {0, 0, 0};
    platform.Draw(scene);  // what was there before: red all over
    sky->sprite = soft, sky->color.a = 1;
    sky->gameObject->transform.localPosition = {c.x, 0, 0};
    platform.Draw(scene);
    EXPECT_EQ(PixelAt(c.column, 54), c.there) << c.what;
    EXPECT_EQ(PixelAt(96, 54), GREEN) << c.what;
  }
}

namespace {
// A frame of effects (a turned, flashing body, a burst of tinted smoke, a glow added as light)
// drawn straight onto a target of the given format; its pixels as B, G, R and how many rasters
// it made.
std::pair<std::vector<uint32_t>, int> DrawEffects(Uint32 format) {
  constexpr int W = 320, H = 180;
  Scene scene;
  scene.screen = {1920, 1080};
  std::vector<std::unique_ptr<Sprite>> art;
  auto put = [&](const char* name, float size, Vector3 at, int order) {
    art.push_back(std::make_unique<Sprite>(Sprite{name, size, size, 90, {0.5f, 0.5f}}));
    GameObject* o = scene.CreateObject(name);
    o->transform.localPosition = at;
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = art.back().get();
    r->sortingOrder = order;
    return r;
  };
  put("sky_jungle", 2000, {0, 0, 0}, 0);
  SpriteRenderer* body = put("heli_body", 260, {-3, 1, 0}, 1);
  body->gameObject->transform.localRotation = 12;
  body->color = {1, 0.4f, 0.4f, 0.9f};
  put("explosion_glow", 200, {2, 0, 0}, 3)->blend = BlendMode::Additive;
  auto* ps = scene.CreateObject("smoke")->AddComponent<ParticleSystem>();
  ps->sprite = art.front().get();  // any art will do: the sky's
  ps->startSize = 0.7f, ps->endSize = 1.6f;
  ps->startColor = {0.5f, 0.5f, 0.5f, 0.8f};
  ps->Play();
  ps->Simulate(0.1f);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, format);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  std::vector<uint32_t> px(static_cast<size_t>(W) * H);
  int rasters = 0;
  {
    SceneDrawer d(r, RS_ASSETS_DIR, true, format, nullptr, [s] { return s; });
    d.Draw(scene, {0, 0, W, H});
    SDL_RenderFlush(r);
    rasters = d.sprites().rasterisations;
    const bool redFirst = format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t p = At(s, x, y) | 0xFF000000u;
        px[static_cast<size_t>(y) * W + x] = redFirst ? SwapRedBlue(p) : p;
      }
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
  return {px, rasters};
}
}  // namespace

// The browser's canvas holds red first: its frames must be drawn as the desktop's are, by hand,
// from the same rasters (the renderer's fallback made a raster of every size a burst went through,
// none of which was made ahead).
TEST(StraightDraw, ARedFirstCanvasGetsTheDesktopsPictureFromTheSameRasters) {
  const auto [desktop, desktopRasters] = DrawEffects(SDL_PIXELFORMAT_RGB888);
  const auto [browser, browserRasters] = DrawEffects(SDL_PIXELFORMAT_BGR888);
  EXPECT_EQ(browserRasters, desktopRasters);
  size_t off = 0;
  for (size_t i = 0; i < desktop.size(); ++i) off += desktop[i] != browser[i];
  EXPECT_EQ(off, 0u) << "pixels that differ";
}
