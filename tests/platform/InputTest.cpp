/*
 * Feeds synthetic SDL events to the platform and checks what reaches the game. Events go into
 * SDL's own queue, PumpEvents translates them for the scene, and a scene tick follows where keys
 * or pointers are checked. Callbacks set by the fixture record what arrived in two lists, which
 * the tests compare with the expected order. Focus, links, quitting and the letterbox are checked
 * on the platform itself.
 */
#include "PlatformFixture.h"

using namespace eng;
using namespace rs_test;

namespace {

// A 200x200-unit touch area in the middle of the canvas: output pixels 86..106 x 44..64.
class InputTest : public OffscreenTest {
 protected:
  // The base SetUp has to run first, because it starts the platform and sizes the scene. The flush
  // at the end drops events already queued by then, so they cannot mix with the ones a test sends.
  void SetUp() override {
    OffscreenTest::SetUp();
    GameObject* canvas = scene.CreateObject("canvas");
    canvas->AddComponent<Canvas>();
    GameObject* pad = scene.CreateObject("pad", canvas);
    pad->AddComponent<RectTransform>()->size = {200, 200};
    auto* area = pad->AddComponent<PointerArea>();
    area->onPointerDown = [this] { presses.push_back("down"); };
    area->onPointerUp = [this] { presses.push_back("up"); };
    scene.onKey = [this](const KeyEvent& k) { keys.push_back(k); };
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on error, so anything but 1 fails. SDL copies the event, which lets callers pass a
  // local.
  void Send(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // x and y are window pixels, ten logical units each at the fixture's size. SDL_TOUCH_MOUSEID in
  // which marks a mouse event that SDL made from a touch.
  void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x, e.button.y = y;
    Send(e);
  }
  // SDL gives finger positions as fractions of the window: 0.5 is pixel 96 across and 54 down, the
  // middle of the area, while 0.05 is about (9.6, 5.4), well outside it.
  void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x, e.tfinger.y = y;
    Send(e);
  }
  void KeyEv(Uint32 type, SDL_Keycode k, Uint8 repeat = 0, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    Send(e);
  }
  // One frame: queued events are taken in before the scene ticks. A false from PumpEvents fails
  // here, so the quit test calls the pump itself.
  void Run() {
    ASSERT_TRUE(platform.PumpEvents(scene));
    scene.Tick();
  }
  std::vector<std::string> presses;
  std::vector<KeyEvent> keys;
};

TEST_F(InputTest, MouseHitsTheAreaUnderItAndTouchMadeMouseIsIgnored) {
  Mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
  Mouse(SDL_MOUSEBUTTONUP, 10, 10);
  Run();
  EXPECT_TRUE(presses.empty()) << "outside the area";
  Mouse(SDL_MOUSEBUTTONDOWN, 96, 54, SDL_TOUCH_MOUSEID);
  Run();
  EXPECT_TRUE(presses.empty()) << "SDL's copy of a touch must not fire a second time";
  Mouse(SDL_MOUSEBUTTONDOWN, 96, 54);
  Run();
  Mouse(SDL_MOUSEBUTTONUP, 20, 20);  // released elsewhere: still the same pointer's release
  Run();
  EXPECT_EQ(presses, (std::vector<std::string>{"down", "up"}));
}

TEST_F(InputTest, FingersArePointersOfTheirOwn) {
  Finger(SDL_FINGERDOWN, 7001, 0.05f, 0.05f);  // a finger holding elsewhere
  Finger(SDL_FINGERDOWN, 7002, 0.5f, 0.5f);
  Run();
  EXPECT_EQ(presses, (std::vector<std::string>{"down"}));
  Finger(SDL_FINGERUP, 7001, 0.05f, 0.05f);
  Run();
  EXPECT_EQ(presses.size(), 1u) << "the other finger's release is not this area's";
  Finger(SDL_FINGERUP, 7002, 0.5f, 0.5f);
  Run();
  EXPECT_EQ(presses, (std::vector<std::string>{"down", "up"}));
}

// Ten events go in and six come out. The repeat, the A key, Alt+Enter and the controller's X
// button yield nothing, while controller A arrives as Space and Start as Escape.
TEST_F(InputTest, KeysReachTheSceneWithoutRepeats) {
  KeyEv(SDL_KEYDOWN, SDLK_SPACE);
  KeyEv(SDL_KEYDOWN, SDLK_SPACE, 1);
  KeyEv(SDL_KEYDOWN, SDLK_a);
  KeyEv(SDL_KEYUP, SDLK_SPACE);
  KeyEv(SDL_KEYDOWN, SDLK_ESCAPE);
  KeyEv(SDL_KEYDOWN, SDLK_RETURN, 0, KMOD_LALT);  // Alt+Enter is the fullscreen toggle, not a confirm
  KeyEv(SDL_KEYDOWN, SDLK_w);
  for (Uint8 button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_X}) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = button;
    Send(e);
  }
  Run();
  struct Want {
    Key key;
    bool down;
  } want[] = {{Key::Space, true}, {Key::Space, false}, {Key::Escape, true},
              {Key::W, true},     {Key::Space, true},  {Key::Escape, true}};
  // An assert, since the loop below indexes want by the size of keys.
  ASSERT_EQ(keys.size(), std::size(want));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].key, want[i].key) << i;
    EXPECT_EQ(keys[i].down, want[i].down) << i;
  }
}

// Losing focus and then being minimized are two events but one change, so the callback hears false
// once and then true.
TEST_F(InputTest, FocusChangesAreReportedOnceAndSilenceTheMixer) {
  std::vector<bool> changes;
  platform.onFocusChanged = [&](bool f) { changes.push_back(f); };
  for (Uint8 ev : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    Send(e);
    ASSERT_TRUE(platform.PumpEvents(scene));
    EXPECT_EQ(platform.Mixer().paused(), ev != SDL_WINDOWEVENT_FOCUS_GAINED);
  }
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(InputTest, OnlyHttpsAddressesAreOpened) {
  platform.OpenURL("http://example.org/");
  platform.OpenURL("file:///etc/passwd");
  platform.OpenURL("https://example.org/a b");
  platform.OpenURL("https://example.org/rotorstrike");
  // One line per call, which also shows that nothing was logged between the end of Init and the
  // first call.
  ASSERT_EQ(logs.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NE(logs[i].find("refusing"), std::string::npos) << logs[i];
  EXPECT_EQ(logs[3].find("refusing"), std::string::npos) << "offscreen runs only say they would open it";
}

TEST_F(InputTest, QuitEndsThePump) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  Send(e);
  EXPECT_FALSE(platform.PumpEvents(scene));
}

TEST_F(InputTest, LetterboxIsUndoneForPointerPositions) {
  platform.SetOutputSize(192, 144);  // picture rows 18..126
  // The scale stays 0.1, so the picture is 108 rows high and (144 - 108) / 2 = 18 rows are left
  // above it. Pixel (48, 45) thus becomes 48 * 10 = 480 and (45 - 18) * 10 = 270.
  struct Case {
    float x, y, lx, ly;
  } cases[] = {{96, 72, 960, 540}, {0, 18, 0, 0}, {192, 126, 1920, 1080}, {48, 45, 480, 270}};
  for (const Case& c : cases) {
    const Vector2 p = platform.WindowToLogical(c.x, c.y, scene.screen);
    EXPECT_NEAR(p.x, c.lx, 0.5f) << c.x << "," << c.y;
    EXPECT_NEAR(p.y, c.ly, 0.5f) << c.x << "," << c.y;
  }
  // Row 72 less the bar of 18 is picture row 54, the middle of the touch area.
  Mouse(SDL_MOUSEBUTTONDOWN, 96, 72);
  Run();
  EXPECT_EQ(presses, (std::vector<std::string>{"down"}));
}

}  // namespace
