// Every screen of the menus and the in-game display, wired to UIManager and laid out for the
// shape of the screen: each screen keeps to the safe area (what every phone shows whole), its
// backdrop fills the whole screen, and every button takes a finger-sized press.
#include <algorithm>
#include <cmath>
#include <string>

#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "game/Economy.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "scenery/EventScript.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

const Color WHITE{1, 1, 1, 1};
const Color CREAM{1, 0.96f, 0.86f, 1};
const Color GOLD{1, 0.82f, 0.3f, 1};
const Color DIM{0, 0, 0, 0.62f};
const Color WARN{1, 0.5f, 0.38f, 1};
const Color BACKDROP_TINT{0.45f, 0.45f, 0.5f, 1};

// Every button takes presses over at least this square: about 7.5 mm on a phone, whatever the
// size of its picture.
constexpr float HIT = 132;
constexpr float ICON = 130;  // round icon buttons

// 1000 -> "1,000": amounts a player reads at a glance.
std::string Grouped(long long v) {
  const std::string digits = std::to_string(v < 0 ? -v : v);
  std::string out = v < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

struct UiKit {
  Scene& s;
  SpriteBank& sb;
  Rect safe;  // canvas units
  float cw;   // canvas width

  GameObject* Node(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 pos, Vector2 size,
                   bool active = true, Vector2 pivot = {0.5f, 0.5f}) {
    GameObject* o = s.CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchor = anchor;
    rt->pivot = pivot;
    rt->size = size;
    o->transform.localPosition = {pos.x, pos.y, 0};
    o->SetActive(active);
    return o;
  }
  GameObject* Fill(GameObject* parent, const std::string& name, bool active = true) {
    GameObject* o = s.CreateObject(name, parent);
    o->AddComponent<RectTransform>()->stretch = true;
    o->SetActive(active);
    return o;
  }
  // A screen: its own rectangle is the safe area, so everything on it is placed from there.
  GameObject* Screen(GameObject* root, const std::string& name, bool active = true) {
    return Node(root, name, {0, 0}, {safe.x, safe.y}, {safe.w, safe.h}, active, {0, 0});
  }
  // The whole screen, from inside a screen: backdrops, dims and tap-anywhere pages.
  GameObject* FullScreen(GameObject* screen, const std::string& name, bool active = true) {
    return Node(screen, name, {0, 0}, {-safe.x, -safe.y}, {cw, 1080}, active, {0, 0});
  }
  Image* Img(GameObject* o, const std::string& art, Color c = WHITE, bool raycast = false) {
    auto* im = o->AddComponent<Image>();
    im->sprite = art.empty() ? nullptr : sb.Get(art);
    im->color = c;
    im->raycastTarget = raycast;
    return im;
  }
  // A picture that fills the whole screen keeping its proportions (cropped at the long sides);
  // it also takes the presses that land on nothing else of its screen.
  GameObject* Backdrop(GameObject* screen, const std::string& art, Color tint = WHITE) {
    const Sprite* sp = sb.Get(art);
    const float k = std::max(cw / sp->width, 1080.0f / sp->height);
    GameObject* o =
        Node(screen, "Backdrop", {0, 0}, {cw * 0.5f - safe.x, 540 - safe.y}, {sp->width * k, sp->height * k});
    Img(o, art, tint, true);
    return o;
  }
  GameObject* Picture(GameObject* parent, const std::string& name, const std::string& art, Vector2 anchor, Vector2 pos,
                      Vector2 size, bool active = true) {
    GameObject* o = Node(parent, name, anchor, pos, size, active);
    Img(o, art);
    return o;
  }
  Text* Label(GameObject* parent, const std::string& name, const std::string& text, float fontSize, Vector2 anchor,
              Vector2 pos, Vector2 size, int font = 0, Color c = CREAM, TextAlign align = TextAlign::Center) {
    GameObject* o = Node(parent, name, anchor, pos, size);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->font = font;
    t->color = c;
    t->alignment = align;
    return t;
  }
  // A button with a picture and a label; presses shrink it a little.
  GameObject* Btn(GameObject* parent, const std::string& name, const std::string& art, Vector2 anchor, Vector2 pos,
                  Vector2 size, const std::string& label, float fontSize, std::function<void()> onClick) {
    GameObject* o = Node(parent, name, anchor, pos, size);
    Img(o, art, WHITE, true);
    auto* b = o->AddComponent<Button>();
    b->onClick = std::move(onClick);
    b->minHitSize = {HIT, HIT};
    if (!label.empty()) Label(o, "Label", label, fontSize, {0.5f, 0.5f}, {0, 4}, size, 1, WHITE);
    auto* feel = o->AddComponent<ActivationHook>();
    feel->onUpdate = [o, b] {
      const float k = b->pressed ? 0.94f : 1.0f;
      o->transform.localScale = {k, k, 1};
    };
    return o;
  }
  GameObject* IconBtn(GameObject* parent, const std::string& name, const std::string& icon, Vector2 anchor, Vector2 pos,
                      std::function<void()> onClick, float size = ICON) {
    GameObject* o = Btn(parent, name, "btn_round", anchor, pos, {size, size}, "", 0, std::move(onClick));
    Picture(o, "Icon", icon, {0.5f, 0.5f}, {0, 0}, {size * 0.58f, size * 0.58f});
    return o;
  }
  // A popup's dim over the whole canvas (for popups that live on the canvas itself).
  GameObject* Dim(GameObject* parent, const std::string& name, bool active) {
    GameObject* o = Fill(parent, name, active);
    Img(o, "", DIM, true);  // swallows presses meant for what lies below
    return o;
  }
  // The same for a popup that belongs to one screen.
  GameObject* ScreenDim(GameObject* screen, const std::string& name) {
    GameObject* o = FullScreen(screen, name, false);
    Img(o, "", DIM, true);
    return o;
  }
  // What Enter and Back press while this screen or popup is on top.
  void Layer(GameObject* o, bool modal, std::vector<GameObject*> primary, std::vector<GameObject*> back) {
    auto* l = o->AddComponent<UILayer>();
    l->modal = modal;
    l->primary = std::move(primary);
    l->back = std::move(back);
  }
};

std::shared_ptr<AnimationClip> Clip(const std::string& name, float length, bool loop) {
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  c->length = length;
  c->loop = loop;
  return c;
}

// A notice that shows for a few seconds and then switches itself off.
void FadeAway(GameObject* o, float seconds) {
  o->AddComponent<CanvasGroup>();
  auto clip = Clip("show", seconds, false);
  clip->alpha = {{0, 0}, {0.15f, 1}, {seconds - 0.4f, 1}, {seconds, 0}};
  clip->events = {{seconds, "Disappear"}};
  o->AddComponent<Animation>()->clips.push_back(clip);
  o->AddComponent<EventScript>();
}

// A gem in the corner of a crate button's icon while a supply drop waits to be opened.
GameObject* DropReadyBadge(UiKit& k, GameObject* button) {
  return k.Picture(button->Child("Icon"), "DropReady", "icon_diamond", {0.5f, 0.5f}, {21, 21}, {34, 34}, false);
}

}  // namespace

Rect Game::SafeArea() const {
  const float cw = 1080.0f * static_cast<float>(scene.screen.width) / static_cast<float>(scene.screen.height);
  // Phones of 18:9 and wider put a camera cut-out and rounded corners at the short sides and a
  // home bar along the bottom; the room kept free there is what the most demanding of them ask.
  const bool phone = cw / 1080.0f >= 1.95f;
  const float side = phone ? 130.0f : 0.0f, bottom = phone ? 56.0f : 0.0f;
  return {side, bottom, cw - 2 * side, 1080 - bottom};
}

void Game::BuildScreens() {
  Scene& s = scene;
  const Rect safe = SafeArea();
  const float CW = static_cast<float>(s.screen.width) * 1080.0f / static_cast<float>(s.screen.height);
  UiKit k{s, sprites, safe, CW};
  GameObject* root = s.CreateObject("UI");
  uiRoot = root;
  root->AddComponent<Canvas>();
  auto* u = root->AddComponent<UIManager>();
  ui = u;
  UIManager* ui_ = u;
  const float SW = safe.w, SH = safe.h;

  // ------------------------------------------------------------ in game (drawn under the menus)
  // The whole display lives in one thin band across the top; the flight area below it is the
  // helicopter's (its ceiling and every spawn height keep clear of the band, see Tuning.h).
  GameObject* inGame = k.Screen(root, "InGame", false);
  u->inGame = inGame;
  {
    GameObject* touch = k.FullScreen(inGame, "TouchArea");
    touchArea = touch->AddComponent<PointerArea>();
    touchArea->onPointerDown = [this] {
      if (PlayerController* p = PlayerController::Of(scene)) p->PointerDown();
    };
    touchArea->onPointerUp = [this] {
      if (PlayerController* p = PlayerController::Of(scene)) p->PointerUp();
    };
    const float B = tuning::HUD_BAND, mid = -B * 0.5f;
    GameObject* band = k.Node(inGame, "Band", {0.5f, 1}, {0, 0}, {CW, B}, true, {0.5f, 1});
    k.Img(band, "", {0.02f, 0.04f, 0.05f, 0.32f});
    GameObject* frame = k.Picture(inGame, "HpFrame", "hud_hp_frame", {0, 1}, {30 + 180, mid}, {360, 40});
    GameObject* bar = k.Node(frame, "HpBar", {0, 0.5f}, {7, 0}, {346, 29}, true, {0, 0.5f});
    auto* warning = bar->AddComponent<LowHpWarning>();
    warning->fill = k.Img(bar, "hud_hp_fill");
    warning->normal = warning->fill->sprite;
    warning->low = k.sb.Get("hud_hp_fill_low");
    u->hpBar = bar;
    k.Picture(inGame, "RescueIcon", "icon_rescue", {0, 1}, {430, mid}, {60, 60});
    u->rescueText = k.Label(inGame, "Rescued", "0/5", 44, {0, 1}, {540, mid}, {150, 60}, 1, WHITE, TextAlign::Left);
    k.Label(inGame, "ScoreCaption", "SCORE", 30, {0.5f, 1}, {-95, mid}, {170, 50}, 1, GOLD, TextAlign::Right);
    u->scoreText = k.Label(inGame, "Score", "0", 52, {0.5f, 1}, {115, mid}, {210, 64}, 1, WHITE, TextAlign::Left);
    k.Picture(inGame, "CoinIcon", "icon_coin", {1, 1}, {-330, mid}, {56, 56});
    u->coinText = k.Label(inGame, "Coins", "0", 44, {1, 1}, {-210, mid}, {170, 60}, 1, WHITE, TextAlign::Left);
    GameObject* hint = k.Node(inGame, "TouchHint", {0.5f, 0.5f}, {-260, -40}, {520, 300});
    k.Picture(hint, "Finger", "touch_hint", {0.5f, 0.5f}, {0, 40}, {200, 200});
    k.Label(hint, "Text", "HOLD TO FLY", 60, {0.5f, 0.5f}, {0, -110}, {520, 80}, 1, WHITE);
    {
      auto pulse = Clip("pulse", 1.2f, true);
      pulse->scaleX = pulse->scaleY = {{0, 1}, {0.6f, 1.08f}, {1.2f, 1}};
      auto* a = hint->AddComponent<Animation>();
      a->clips.push_back(pulse);
    }
    auto* hud = inGame->AddComponent<ActivationHook>();
    hud->onUpdate = [this, hint, shown = -1]() mutable {
      const bool waiting = gc && !gc->firing && !gc->gameOver;
      if (hint->activeSelf() != waiting) hint->SetActive(waiting);
      // The training mission keeps no score of its own, but its display still counts the
      // points it makes, as every mission's does.
      if (!gc || gc->mapLevel != 0 || !ui->scoreText) return;
      const int points = gc->enemyScore + gc->bossScore + gc->rescueScore;
      if (points != shown) ui->scoreText->text = IntText(shown = points);
    };
    GameObject* banner = k.Picture(inGame, "Victory", "victory_banner", {0.5f, 0.5f}, {0, 140}, {1300, 320}, false);
    {
      auto arrive = Clip("arrive", 0.6f, false);
      arrive->scaleX = arrive->scaleY = {{0, 0.2f}, {0.4f, 1.12f}, {0.6f, 1}};
      arrive->alpha = {{0, 0}, {0.25f, 1}};
      banner->AddComponent<Animation>()->clips.push_back(arrive);
    }
    u->victory = banner;
    // Pause: the button in the band, then the menu above everything of the mission.
    GameObject* pause = k.ScreenDim(inGame, "PauseMenu");
    pauseMenu = pause;
    k.IconBtn(
        inGame, "PauseButton", "icon_pause", {1, 1}, {-70, -60}, [ui_, pause] { ui_->Pause(pause); }, 100);
    pause->SetParent(nullptr, false);
    pause->SetParent(inGame, false);  // keep the menu last, so it draws over the pause button
    k.Picture(pause, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {900, 600});
    k.Label(pause, "Title", "PAUSED", 90, {0.5f, 0.5f}, {0, 170}, {800, 110}, 1, GOLD);
    GameObject* resume = k.Btn(pause, "Resume", "btn_primary", {0.5f, 0.5f}, {0, 15}, {520, 150}, "RESUME", 60,
                               [ui_, pause] { ui_->Resume(pause); });
    k.Btn(pause, "Leave", "btn_secondary", {0.5f, 0.5f}, {0, -165}, {440, 130}, "LEAVE MISSION", 44,
          [ui_, pause] { ui_->ExitMission(pause); });
    k.Layer(pause, true, {resume}, {resume});
    k.Layer(inGame, false, {}, {});  // in flight Back pauses (Game::PressBack)
  }

  // ------------------------------------------------------------ home
  GameObject* home = k.Screen(root, "Home");
  u->homeScreen = home;
  k.Backdrop(home, "home_bg");
  k.Picture(home, "Logo", "logo", {0.5f, 1}, {0, -300}, {1100, 300});
  GameObject* tapToStart =
      k.Btn(home, "TapToStart", "", {0.5f, 0.5f}, {0, -190}, {1000, 180}, "", 0, [ui_] { ui_->TapToStart(); });
  {
    tapToStart->GetComponent<Image>()->color = {0, 0, 0, 0};
    Text* t = k.Label(tapToStart, "Label", "TAP TO START", 92, {0.5f, 0.5f}, {0, 0}, {1000, 140}, 1, WHITE);
    auto blink = Clip("blink", 1.6f, true);
    blink->alpha = {{0, 1}, {0.8f, 0.45f}, {1.6f, 1}};
    t->gameObject->AddComponent<Animation>()->clips.push_back(blink);
  }
  k.Btn(home, "Options", "btn_small", {0.5f, 0}, {-540, 100}, {300, 110}, "OPTIONS", 40,
        [ui_] { ui_->OptionBtn_Onclick(); });
  k.Btn(home, "Tutorial", "btn_small", {0.5f, 0}, {-180, 100}, {300, 110}, "TUTORIAL", 40,
        [ui_] { ui_->TutorialBtn_Onclick(); });
  k.Btn(home, "RateUs", "btn_small", {0.5f, 0}, {180, 100}, {300, 110}, "RATE US", 40, [ui_] { ui_->RateUs(); });
  GameObject* quit =
      k.Btn(home, "Quit", "btn_small", {0.5f, 0}, {540, 100}, {300, 110}, "QUIT", 40, [ui_] { ui_->QuitGame(); });
  {
    GameObject* notice = k.Node(home, "RateUsNotice", {0.5f, 0}, {0, 212}, {1180, 64}, false);
    GameObject* plate = k.Node(notice, "Plate", {0.5f, 0.5f}, {0, 0}, {1180, 64});
    k.Img(plate, "", {0, 0, 0, 0.7f});
    k.Label(plate, "Text", "No browser opened: search for Rotorstrike in your app store.", 34, {0.5f, 0.5f}, {0, 0},
            {1140, 56});
    FadeAway(notice, 4.5f);
    u->rateUsFailed = notice;
  }
  k.Layer(home, false, {tapToStart}, {quit});  // Back on the home screen asks to quit

  // ------------------------------------------------------------ tutorials
  GameObject* tutorials = k.Screen(root, "Tutorials", false);
  u->tutorialsScreen = tutorials;
  k.Backdrop(tutorials, "home_bg", BACKDROP_TINT);
  struct Page {
    const char* art;
    const char* title;
    const char* line1;
    const char* line2;
  };
  const Page pages[] = {
      {"tut_hold", "HOLD TO CLIMB", "Touch and hold anywhere to climb.", "Let go to sink."},
      {"tut_fire", "AUTOMATIC FIRE", "Your guns and drones fire on their own.", "Weave through the enemy bullets!"},
      {"tut_rescue", "RESCUE", "Fly into parachutists to pick them up.", "Five rescues in a mission earn a medal."},
      {"tut_coins", "COINS & UPGRADES", "Collect coins, then spend them in the hangar", "on armour and guns."},
  };
  const int pageCount = 4;
  std::vector<GameObject*> tutorialPrimary;
  for (int n = 0; n < pageCount; ++n) {
    // A page covers the whole screen: a tap anywhere turns it.
    GameObject* page = k.FullScreen(tutorials, "Page" + std::to_string(n), false);
    tutorialPages.push_back(page);
    u->tutorials.push_back(page);
    if (n < pageCount - 1) {
      auto* b = page->AddComponent<Button>();
      k.Img(page, "", {0, 0, 0, 0}, true);
      b->onClick = [ui_, n] { ui_->TapTutorial(n); };
    }
    k.Picture(page, "Panel", "panel", {0.5f, 0}, {0, 560}, {1240, 680});
    k.Picture(page, "Art", pages[n].art, {0.5f, 0}, {0, 695}, {540, 338});
    k.Label(page, "Title", pages[n].title, 72, {0.5f, 0}, {0, 462}, {1160, 90}, 1, GOLD);
    k.Label(page, "Line1", pages[n].line1, 42, {0.5f, 0}, {0, 392}, {1160, 56});
    k.Label(page, "Line2", pages[n].line2, 42, {0.5f, 0}, {0, 340}, {1160, 56});
    k.Label(page, "Step", std::to_string(n + 1) + " / " + std::to_string(pageCount), 34, {0.5f, 0}, {510, 835},
            {160, 50});
    if (n < pageCount - 1) {
      Text* t = k.Label(page, "Hint", "TAP TO CONTINUE", 40, {0.5f, 0}, {0, 135}, {800, 60}, 1, WHITE);
      auto blink = Clip("blink", 1.6f, true);
      blink->alpha = {{0, 1}, {0.8f, 0.4f}, {1.6f, 1}};
      t->gameObject->AddComponent<Animation>()->clips.push_back(blink);
    } else {
      // The last page starts the training mission on the first run, and goes back to the home
      // screen when the tutorial was opened later from there.
      lastTutorialStart = k.Btn(page, "StartTraining", "btn_primary", {0.5f, 0}, {-160, 135}, {520, 150},
                                "START TRAINING", 52, [ui_] { ui_->Done(); });
      GameObject* skip = k.Btn(page, "Skip", "btn_small", {0.5f, 0}, {270, 135}, {300, 110}, "SKIP", 40,
                               [ui_, n] { ui_->TapTutorial(n); });
      lastTutorialContinue = k.Btn(page, "Continue", "btn_primary", {0.5f, 0}, {0, 135}, {520, 150}, "CONTINUE", 56,
                                   [ui_, n] { ui_->TapTutorial(n); });
      GameObject* start = lastTutorialStart;
      GameObject* cont = lastTutorialContinue;
      auto* hook = page->AddComponent<ActivationHook>();
      hook->onEnable = [this, start, skip, cont] {
        const bool firstRun = prefs.GetInt(CC::FIRST_TIME_PLAY, 1) == 1;
        start->SetActive(firstRun);
        skip->SetActive(firstRun);
        cont->SetActive(!firstRun);
      };
      tutorialPrimary.insert(tutorialPrimary.begin(), {start, cont});
    }
  }
  for (int n = 0; n < pageCount - 1; ++n) tutorialPrimary.push_back(tutorialPages[static_cast<size_t>(n)]);
  {
    // Pages shown last time must not linger under page one the next time.
    auto* hook = tutorials->AddComponent<ActivationHook>();
    std::vector<GameObject*> list = tutorialPages;
    hook->onDisable = [list] {
      for (GameObject* p : list) p->SetActive(false);
    };
  }
  // Drawn over the pages, so that it takes its own presses.
  GameObject* tutorialBack =
      k.IconBtn(tutorials, "Back", "icon_back", {0, 1}, {85, -85}, [ui_] { ui_->HomeBtn_Onclick(); });
  k.Layer(tutorials, false, tutorialPrimary, {tutorialBack});

  // ------------------------------------------------------------ options
  GameObject* options = k.Screen(root, "Options", false);
  u->optionsScreen = options;
  k.Backdrop(options, "home_bg", BACKDROP_TINT);
  k.Picture(options, "Panel", "panel_small", {0.5f, 0.5f}, {0, 20}, {960, 840});
  k.Label(options, "Title", "OPTIONS", 90, {0.5f, 0.5f}, {0, 325}, {800, 110}, 1, GOLD);
  u->checkSpr = sprites.Get("checkbox_on");
  u->uncheckSpr = sprites.Get("checkbox_off");
  auto checkRow = [&](const std::string& name, const char* caption, const std::string& icon, float y,
                      std::function<void()> onClick) {
    k.Picture(options, name + "Icon", icon, {0.5f, 0.5f}, {-330, y}, {90, 90});
    k.Label(options, name + "Label", caption, 54, {0.5f, 0.5f}, {-20, y}, {460, 90}, 1, WHITE, TextAlign::Left);
    GameObject* box =
        k.Btn(options, name + "Box", "checkbox_on", {0.5f, 0.5f}, {300, y}, {120, 120}, "", 0, std::move(onClick));
    return box->GetComponent<Image>();
  };
  u->musicCheckBox = checkRow("Music", "MUSIC", "icon_music", 185, [ui_] { ui_->MusicBtn_Onclick(); });
  u->soundCheckBox = checkRow("Sound", "SOUND", "icon_sound", 45, [ui_] { ui_->SoundBtn_Onclick(); });
  u->shakeCheckBox = checkRow("Shake", "SCREEN SHAKE", "icon_shake", -95, [ui_] { ui_->ShakeBtn_Onclick(); });
  GameObject* optionsBack = k.Btn(options, "Back", "btn_secondary", {0.5f, 0.5f}, {0, -260}, {440, 130}, "BACK", 52,
                                  [ui_] { ui_->BackBtn2_Onclick(); });
  k.Layer(options, false, {optionsBack}, {optionsBack});

  // ------------------------------------------------------------ map
  GameObject* map = k.Screen(root, "Map", false);
  u->mapScreen = map;
  {
    GameObject* sea = k.FullScreen(map, "Sea");
    k.Img(sea, "", {0.06f, 0.2f, 0.3f, 1}, true);
  }
  // The chart shows whole. On wide screens it fills the height, the bar lies along its top
  // edge and FLY! in its corner below the islands; on narrower ones it shrinks and leaves the
  // bar a strip above it and FLY! with the mission's name a strip below.
  constexpr float TOPBAR = 160, BOTTOMBAR = 180;
  const bool wide = SW / SH >= 1920.0f / 1080.0f;
  const float chartScale = wide ? SH / 1080.0f : std::min(SW / 1920.0f, (SH - TOPBAR - BOTTOMBAR) / 1080.0f);
  const Vector2 chartSize{1920 * chartScale, 1080 * chartScale};
  const Vector2 chartAt{SW * 0.5f, wide ? SH * 0.5f : BOTTOMBAR + (SH - TOPBAR - BOTTOMBAR) * 0.5f};
  GameObject* chart = k.Node(map, "Chart", {0, 0}, chartAt, {1920, 1080});
  chart->transform.localScale = {chartScale, chartScale, 1};
  k.Img(chart, "map_bg");
  const float barLeft = wide ? chartAt.x - chartSize.x * 0.5f : 0.0f;
  const float barRight = wide ? chartAt.x + chartSize.x * 0.5f : SW;
  const Vector2 spots[LAST_MISSION] = {{300, 760}, {560, 520}, {820, 720}, {1080, 470}, {1340, 700}, {1600, 430}};
  const char* names[LAST_MISSION] = {"JUNGLE", "DESERT", "NIGHT JUNGLE", "SNOW", "CITY", "FORTRESS"};
  u->unlockedLevel = sprites.Get("marker_unlocked");
  for (int n = 1; n <= LAST_MISSION; ++n) {
    const Vector2 p{spots[n - 1].x - 960, 540 - spots[n - 1].y};
    GameObject* marker = k.Btn(chart, "Marker" + std::to_string(n), "marker_locked", {0.5f, 0.5f}, p, {170, 170}, "", 0,
                               [ui_, n] { ui_->ChooseMission_Onclick(n); });
    auto pulse = Clip("pulse", 0.9f, true);
    pulse->scaleX = pulse->scaleY = {{0, 1}, {0.45f, 1.12f}, {0.9f, 1}};
    auto* a = marker->AddComponent<Animation>();
    a->clips.push_back(pulse);
    a->playAutomatically = false;
    u->levelAnim.push_back(a);
    // The number sits on a dark badge, so that it reads on the snow as well as on the sea.
    GameObject* badge =
        k.Picture(chart, "Badge" + std::to_string(n), "btn_round", {0.5f, 0.5f}, {p.x, p.y - 142}, {78, 78});
    badge->GetComponent<Image>()->color = {0.16f, 0.2f, 0.22f, 0.92f};
    k.Label(badge, "Number", std::to_string(n), 50, {0.5f, 0.5f}, {0, 3}, {70, 70}, 1, WHITE);
  }
  const float barY = SH - 85;
  GameObject* mapHome =
      k.IconBtn(map, "Home", "icon_home", {0, 0}, {barLeft + 85, barY}, [ui_] { ui_->HomeBtn_Onclick(); });
  k.Picture(map, "CoinIcon", "icon_coin", {0, 0}, {barLeft + 200, barY}, {64, 64});
  u->totalCoinInMap =
      k.Label(map, "Coins", "0", 46, {0, 0}, {barLeft + 340, barY}, {200, 64}, 1, WHITE, TextAlign::Left);
  k.Picture(map, "DiamondIcon", "icon_diamond", {0, 0}, {barLeft + 480, barY}, {64, 64});
  u->totalDiamondInMap =
      k.Label(map, "Diamonds", "0", 46, {0, 0}, {barLeft + 600, barY}, {160, 64}, 1, WHITE, TextAlign::Left);
  // The crate's buttons keep the name "Shop": recordings click them by it.
  GameObject* mapCrate = k.IconBtn(map, "Shop", "icon_crate", {0, 0}, {barRight - 85, barY},
                                   [ui_] { ui_->OpenPopup_Onclick(ui_->popupDiamond); });
  GameObject* mapDropReady = DropReadyBadge(k, mapCrate);
  // On the chart FLY! stops short of the compass rose in its corner (whose left edge is 705
  // units right of the chart's centre).
  const float flyX = wide ? chartAt.x + 705 * chartScale - 270 : barRight - 290;
  const float flyY = wide ? chartAt.y - chartSize.y * 0.5f + 105 : 95;
  GameObject* fly =
      k.Btn(map, "Play", "btn_primary", {0, 0}, {flyX, flyY}, {520, 150}, "FLY!", 70, [ui_] { ui_->Play(); });
  {
    // The chosen mission's name: between the totals and the shop, or left of FLY!.
    const float left = wide ? barLeft + 700 : 30, right = wide ? barRight - 170 : barRight - 570;
    const float w = std::min(820.0f, right - left);
    GameObject* ribbon =
        k.Picture(map, "MissionRibbon", "ribbon", {0, 0},
                  {wide ? (left + right) * 0.5f : right - w * 0.5f, wide ? barY : flyY}, {w, w * 140.0f / 900.0f});
    u->missionName = k.Label(ribbon, "MissionName", "MISSION 1", 40, {0.5f, 0.5f}, {0, 6}, {w * 0.8f, 60}, 1, WHITE);
  }
  {
    auto* info = map->AddComponent<ActivationHook>();
    std::vector<std::string> lookNames(names, names + LAST_MISSION);
    // The map shows the current totals and the chosen mission; texts are rebuilt only when
    // what they show changes.
    info->onUpdate = [this, lookNames, mapDropReady, shownLevel = -1, shownCoins = -1.0f,
                      shownDiamonds = -1.0f]() mutable {
      const int m = gc ? gc->mapLevel : 1;
      if (m != shownLevel) {
        shownLevel = m;
        ui->missionName->text =
            m >= 1 && m <= LAST_MISSION ? "MISSION " + std::to_string(m) + ": " + lookNames[m - 1] : "";
      }
      const float coins = prefs.GetFloat(CC::COIN, 0), diamonds = prefs.GetFloat(CC::DIAMOND, 0);
      if (coins != shownCoins) ui->totalCoinInMap->text = FloatText(shownCoins = coins);
      if (diamonds != shownDiamonds) ui->totalDiamondInMap->text = FloatText(shownDiamonds = diamonds);
      mapDropReady->SetActive(economy::ReadSupplyDrop(prefs, ui->LocalTime()).ready);
    };
  }
  k.Layer(map, false, {fly}, {mapHome});
  GameObject* locked = k.ScreenDim(map, "UnlockNotify");  // last: drawn over everything of the map
  u->unlockNotify = locked;
  {
    GameObject* panel = k.Picture(locked, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {900, 560});
    k.Picture(panel, "Lock", "marker_locked", {0.5f, 0.5f}, {0, 145}, {150, 150});
    // "WIN MISSION 3": the words end where the number begins, one space apart.
    k.Label(panel, "Before", "WIN MISSION", 56, {0.5f, 0.5f}, {-80, 15}, {480, 80}, 1, WHITE, TextAlign::Right);
    u->lvlNeedUnlock = k.Label(panel, "Number", "0", 72, {0.5f, 0.5f}, {230, 16}, {120, 90}, 1, GOLD, TextAlign::Left);
    k.Label(panel, "After", "to unlock this one", 44, {0.5f, 0.5f}, {0, -60}, {800, 60});
    GameObject* ok = k.Btn(panel, "Ok", "btn_primary", {0.5f, 0.5f}, {0, -168}, {440, 130}, "OK", 56,
                           [ui_] { ui_->OKBtn2_Onclick(); });
    k.Layer(locked, true, {ok}, {ok});
  }

  // ------------------------------------------------------------ hangar
  GameObject* hangar = k.Screen(root, "Hangar", false);
  u->hangar = hangar;
  k.Backdrop(hangar, "hangar_bg");
  // The upgrade board on the right, the helicopter and the take-off button in the column left
  // of it (narrower on 4:3, where the preview shrinks to fit).
  constexpr float BOARD_W = 880, BOARD_H = 740;
  const float boardX = SW - 40 - BOARD_W * 0.5f, boardY = SH * 0.5f - 20;
  const float columnW = SW - BOARD_W - 120, columnX = 40 + columnW * 0.5f;
  {
    GameObject* preview = k.Node(hangar, "Preview", {0, 0}, {columnX, SH * 0.5f - 20}, {624, 288});
    const float fit = std::min(1.0f, columnW / 700.0f);
    preview->transform.localScale = {fit, fit, 1};
    auto layer = [&](const std::string& name, const std::string& art, bool active) {
      GameObject* o = k.Node(preview, name, {0.5f, 0.5f}, {0, 0}, {624, 288}, active);
      k.Img(o, art);
      return o;
    };
    layer("Body", "heli_body", true);
    u->hangarAirframe1 = layer("Airframe1", "heli_frame1", false);
    u->hangarAirframe2 = layer("Airframe2", "heli_frame2", false);
    u->hangarAirframe3 = layer("Airframe3", "heli_frame3", false);
    u->normalSideGun = layer("SideGun", "gun_side_normal", false);
    u->upgradedSideGun = layer("SideGunUpgraded", "gun_side_upgraded", false);
    u->mainGun = layer("MainGun", "gun_main", false);
    layer("Rotor", "heli_rotor", true);
    u->drones1 = k.Picture(preview, "Drone1", "drone_1", {0.5f, 0.5f}, {-120, 240}, {198, 110}, false);
    u->drones2 = k.Picture(preview, "Drone2", "drone_2", {0.5f, 0.5f}, {-150, -225}, {198, 110}, false);
  }
  k.Picture(hangar, "Panel", "panel", {0, 0}, {boardX, boardY}, {BOARD_W, BOARD_H});
  u->emptySpr = sprites.Get("step_empty");
  u->upgradedSpr = sprites.Get("step_bought");
  struct RowFeedback {
    Animation* priceShake;
    GameObject* need;
    Text* needText;
  };
  auto feedback = std::make_shared<std::vector<std::pair<std::string, RowFeedback>>>();
  std::vector<Text*> infos;
  auto row = [&](const std::string& type, const std::string& title, const std::string& currency, int steps, float y,
                 std::vector<Image*>& trail, Text*& price) {
    GameObject* r = k.Node(hangar, type + "Row", {0, 0}, {boardX, boardY + y}, {800, 215});
    k.Label(r, "Title", title, 46, {0.5f, 0.5f}, {-230, 75}, {340, 60}, 1, GOLD, TextAlign::Left);
    infos.push_back(k.Label(r, "Info", "", 30, {0.5f, 0.5f}, {-60, 72}, {180, 44}, 1, CREAM, TextAlign::Left));
    for (int i = 0; i < steps; ++i) {
      GameObject* pip = k.Node(r, "Step" + std::to_string(i), {0.5f, 0.5f}, {-380 + i * 48.0f, -35}, {46, 70});
      pip->transform.localScale = {0.87f, 0.87f, 1};
      trail.push_back(k.Img(pip, "step_empty"));
    }
    k.Picture(r, "Currency", currency, {0.5f, 0.5f}, {150, 75}, {52, 52});
    price = k.Label(r, "Price", "0", 44, {0.5f, 0.5f}, {290, 75}, {200, 60}, 1, WHITE, TextAlign::Left);
    auto shake = Clip("shake", 0.42f, false);
    shake->posX = {{0, 0}, {0.06f, -14}, {0.14f, 12}, {0.22f, -9}, {0.30f, 6}, {0.36f, -3}, {0.42f, 0}};
    auto* shakeAnim = price->gameObject->AddComponent<Animation>();
    shakeAnim->clips.push_back(shake);
    shakeAnim->playAutomatically = false;
    GameObject* need = k.Node(r, "Need", {0.5f, 0.5f}, {270, 30}, {300, 40}, false);
    Text* needText = k.Label(need, "Text", "", 26, {0.5f, 0.5f}, {0, 0}, {300, 40}, 1, WARN);
    FadeAway(need, 2.2f);
    k.Btn(r, "Upgrade", "btn_secondary", {0.5f, 0.5f}, {270, -40}, {240, 100}, "UPGRADE", 36,
          [ui_, type] { ui_->UpgradeBtn_Onclick(type); });
    feedback->push_back({type, {shakeAnim, need, needText}});
  };
  row("ARMOR", "ARMOUR", "icon_coin", tuning::MAX_ARMOR - 1, 225, u->armorTrail, u->armorPriceTxt);
  row("GUN", "MAIN GUN", "icon_coin", tuning::MAX_GUN - 1, 0, u->mainGunTrail, u->mainGunPriceTxt);
  row("DRONES", "DRONES", "icon_diamond", tuning::MAX_DRONES, -225, u->dronesTrail, u->dronesPriceTxt);
  // A refused upgrade shakes its price and says what is missing.
  u->onUpgradeRefused = [feedback](const std::string& type, float missing) {
    for (auto& [rowType, f] : *feedback) {
      if (rowType != type) continue;
      f.priceShake->Play();
      f.needText->text =
          missing <= 0 ? "MAXED OUT" : "NEED " + Grouped(static_cast<long long>(std::ceil(missing))) + " MORE";
      f.need->SetActive(false);
      f.need->SetActive(true);
    }
  };
  const float topY = SH - 85;
  GameObject* hangarBack = k.IconBtn(hangar, "Back", "icon_back", {0, 1}, {85, -85}, [ui_] { ui_->BackToMap(); });
  k.Picture(hangar, "CoinIcon", "icon_coin", {0, 0}, {SW - 660, topY}, {64, 64});
  u->totalCoinInHangar =
      k.Label(hangar, "Coins", "0", 46, {0, 0}, {SW - 520, topY}, {200, 64}, 1, WHITE, TextAlign::Left);
  k.Picture(hangar, "DiamondIcon", "icon_diamond", {0, 0}, {SW - 370, topY}, {64, 64});
  u->totalDiamondInHangar =
      k.Label(hangar, "Diamonds", "0", 46, {0, 0}, {SW - 250, topY}, {160, 64}, 1, WHITE, TextAlign::Left);
  GameObject* hangarCrate = k.IconBtn(hangar, "Shop", "icon_crate", {0, 0}, {SW - 85, topY},
                                      [ui_] { ui_->OpenPopup_Onclick(ui_->popupDiamond); });
  GameObject* hangarDropReady = DropReadyBadge(k, hangarCrate);
  {
    // Counters follow the saved totals at once, whatever changed them (an upgrade, a drop);
    // the rows' captions follow the levels. Texts are rebuilt only when their values change.
    auto* hook = hangar->AddComponent<ActivationHook>();
    hook->onUpdate = [this, infos, hangarDropReady, coins = -1.0f, diamonds = -1.0f, armor = -1, gun = -1,
                      drones = -1]() mutable {
      const float c = prefs.GetFloat(CC::COIN, 0), d = prefs.GetFloat(CC::DIAMOND, 0);
      if (c != coins) ui->totalCoinInHangar->text = FloatText(coins = c);
      if (d != diamonds) ui->totalDiamondInHangar->text = FloatText(diamonds = d);
      const int a = prefs.GetInt(CC::ARMOR_LEVEL, 1), g = prefs.GetInt(CC::PLAYER_GUN_LEVEL, 1),
                dr = prefs.GetInt(CC::DRONES_LEVEL, 0);
      if (a != armor) infos[0]->text = std::to_string(static_cast<long long>(armor = a) * 15 + 50) + " HP";
      if (g != gun) infos[1]->text = "LV " + std::to_string(gun = g);
      if (dr != drones) infos[2]->text = "LV " + std::to_string(drones = dr);
      hangarDropReady->SetActive(economy::ReadSupplyDrop(prefs, ui->LocalTime()).ready);
    };
  }
  const float takeOffW = std::min(520.0f, columnW);
  GameObject* done = k.Btn(hangar, "Done", "btn_primary", {0, 0}, {columnX, 105}, {takeOffW, takeOffW * 150 / 520},
                           "TAKE OFF", 60, [ui_] { ui_->Done(); });
  k.Layer(hangar, false, {done}, {hangarBack});

  // ------------------------------------------------------------ the supply drop (from map and hangar)
  // Free diamonds once a day, and nothing here is for sale: the crate opens when a drop is due
  // and otherwise counts down to the next one.
  GameObject* crate = k.Dim(root, "DiamondCrate", false);
  u->popupDiamond = crate;
  {
    GameObject* panel = k.Picture(crate, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {1000, 620});
    k.Picture(panel, "Crate", "icon_crate", {0.5f, 0.5f}, {0, 185}, {120, 120});
    k.Label(panel, "Title", "SUPPLY DROP", 66, {0.5f, 0.5f}, {0, 85}, {700, 90}, 1, GOLD);
    k.Label(panel, "Line1", "Diamonds for your drones, once a day.", 40, {0.5f, 0.5f}, {0, 18}, {900, 55});
    k.Label(panel, "Line2", "Missions won and medals earned pay more.", 34, {0.5f, 0.5f}, {0, -32}, {900, 50});
    GameObject* open =
        k.Btn(panel, "Open", "btn_primary", {0.5f, 0.5f}, {0, -165}, {440, 130},
              "OPEN  +" + std::to_string(economy::SUPPLY_DROP_DIAMONDS), 56, [ui_] { ui_->OpenSupplyDrop(); });
    u->supplyDropOpen = open;
    u->supplyDropCountdown = k.Label(panel, "Countdown", "", 44, {0.5f, 0.5f}, {0, -160}, {760, 70}, 1, WHITE);
    GameObject* close =
        k.IconBtn(panel, "Close", "icon_close", {1, 1}, {-118, -118}, [ui_, crate] { ui_->ExitPopup_Onclick(crate); });
    k.Layer(crate, true, {open, close}, {close});
    auto* hook = crate->AddComponent<ActivationHook>();
    hook->onEnable = [ui_] {
      ui_->shownDropSeconds = -1;
      ui_->CheckSupplyDrop();
    };
    hook->onUpdate = [ui_] { ui_->CheckSupplyDrop(); };
  }

  // ------------------------------------------------------------ results
  GameObject* over = k.Screen(root, "Results", false);
  u->overScreen = over;
  k.Backdrop(over, "home_bg", {0.5f, 0.5f, 0.55f, 1});
  // A map mission: the headline on its ribbon, the board of what the run counted and earned,
  // and the way on. Counts and points stand side by side, so neither reads as the other.
  GameObject* normal = k.Fill(over, "MissionPanel", false);
  u->notifyNormalLevel = normal;
  {
    GameObject* ribbon = k.Picture(normal, "Ribbon", "ribbon", {0.5f, 1}, {0, -90}, {1000, 150});
    u->missionResult = k.Label(ribbon, "Headline", "", 62, {0.5f, 0.5f}, {0, 6}, {700, 90}, 1, WHITE);
    GameObject* board = k.Picture(normal, "Board", "panel", {0.5f, 1}, {0, -180 - 325}, {1240, 650});
    k.Label(board, "CountHeader", "COUNT", 28, {0.5f, 0.5f}, {130, 255}, {200, 40}, 1, CREAM);
    k.Label(board, "PointsHeader", "BONUS", 28, {0.5f, 0.5f}, {370, 255}, {200, 40}, 1, CREAM, TextAlign::Right);
    Text* counts[3] = {};
    auto line = [&](const std::string& name, const std::string& caption, float y, Text** count, Text*& value,
                    float size) {
      k.Label(board, name + "Caption", caption, size * 0.85f, {0.5f, 0.5f}, {-260, y}, {400, 70}, 1, GOLD,
              TextAlign::Left);
      if (count) *count = k.Label(board, name + "Count", "", size, {0.5f, 0.5f}, {130, y}, {200, 70}, 1, WHITE);
      value = k.Label(board, name + "Value", "0", size, {0.5f, 0.5f}, {370, y}, {200, 70}, 1, WHITE, TextAlign::Right);
    };
    line("Enemies", "ENEMIES DOWN", 200, &counts[0], u->enemyKillBonus, 46);
    line("Boss", "BOSS", 145, &counts[1], u->bossBonus, 46);
    line("Rescue", "RESCUED", 90, &counts[2], u->rescueBonus, 46);
    k.Picture(board, "Rule", "", {0.5f, 0.5f}, {0, 48}, {940, 4})->GetComponent<Image>()->color = {1, 0.96f, 0.86f,
                                                                                                   0.35f};
    line("Score", "MISSION SCORE", 3, nullptr, u->score, 58);
    line("Best", "BEST SCORE", -54, nullptr, u->bestScore, 42);
    // What a first win and first medals paid, between the scores and the medals that earned it.
    u->rewardLine = k.Label(board, "Reward", "", 32, {0.5f, 0.5f}, {0, -108}, {1100, 44}, 1, GOLD);
    auto medal = [&](const std::string& name, const std::string& caption, float x) {
      GameObject* m = k.Picture(board, name, "medal_star", {0.5f, 0.5f}, {x, -196}, {200, 200});
      m->transform.localScale = {0.55f, 0.55f, 1};
      k.Label(board, name + "Caption", caption, 26, {0.5f, 0.5f}, {x, -272}, {300, 40}, 1, CREAM);
      return m->GetComponent<Image>();
    };
    u->killBossMedal = medal("BossMedal", "BOSS DOWN", -380);
    u->rescueMedal = medal("RescueMedal", "ALL RESCUED", 0);
    u->killAllMedal = medal("KillAllMedal", "NO ONE LEFT", 380);
    u->killBossSpr = sprites.Get("medal_boss");
    u->rescueSpr = sprites.Get("medal_rescue");
    u->killAllSpr = sprites.Get("medal_killall");
    u->starSpr = sprites.Get("medal_star");
    // The counts come with the results screen; the points are written by the results themselves.
    auto* hook = normal->AddComponent<ActivationHook>();
    hook->onEnable = [this, counts] {
      if (!gc) return;
      counts[0]->text = std::to_string(gc->enemiesKilled) + "/" + std::to_string(gc->enemyAmount);
      counts[1]->text = gc->won ? "1/1" : "0/1";
      counts[2]->text = std::to_string(gc->parachutistAmount) + "/5";
    };
  }
  resultsContinue = k.Btn(normal, "Continue", "btn_primary", {1, 0}, {-290, 100}, {520, 150}, "CONTINUE", 60,
                          [ui_] { ui_->BackToMap(); });
  // The training mission: its own board only, no headline and no medals.
  GameObject* training = k.Fill(over, "TrainingPanel", false);
  u->notifyLevel_0 = training;
  {
    GameObject* board = k.Picture(training, "Board", "panel", {0.5f, 1}, {0, -130 - 325}, {1240, 650});
    GameObject* heli = k.Node(board, "Helicopter", {0.5f, 0.5f}, {0, 150}, {416, 192});
    k.Picture(heli, "Body", "heli_body", {0.5f, 0.5f}, {0, 0}, {416, 192});
    k.Picture(heli, "Rotor", "heli_rotor", {0.5f, 0.5f}, {0, 0}, {416, 192});
    k.Label(board, "Title", "TRAINING COMPLETE", 76, {0.5f, 0.5f}, {0, -20}, {1100, 100}, 1, GOLD);
    k.Label(board, "Line1", "You are ready, pilot.", 44, {0.5f, 0.5f}, {0, -105}, {1100, 60});
    k.Label(board, "Line2", "Pick your first mission on the map.", 44, {0.5f, 0.5f}, {0, -165}, {1100, 60});
    resultsTrainingOk = k.Btn(training, "Ok", "btn_primary", {1, 0}, {-290, 100}, {520, 150}, "TO THE MAP", 56,
                              [ui_] { ui_->OKBtn_Onclick(); });
  }
  // The saved totals, after this run's coins were credited: shown whichever board is up.
  {
    k.Picture(over, "CoinIcon", "icon_coin", {0, 0}, {62, 100}, {64, 64});
    u->totalCoinInOver = k.Label(over, "Coins", "0", 46, {0, 0}, {200, 100}, {200, 64}, 1, WHITE, TextAlign::Left);
    k.Picture(over, "DiamondIcon", "icon_diamond", {0, 0}, {350, 100}, {64, 64});
    u->totalDiamondInOver =
        k.Label(over, "Diamonds", "0", 46, {0, 0}, {470, 100}, {160, 64}, 1, WHITE, TextAlign::Left);
  }
  k.Layer(over, false, {resultsTrainingOk, resultsContinue}, {resultsTrainingOk, resultsContinue});

  // ------------------------------------------------------------ exit and privacy panels
  GameObject* exitPanel = k.Screen(root, "ExitPanel", false);
  u->ExitPanel = exitPanel;
  k.Backdrop(exitPanel, "home_bg", BACKDROP_TINT);
  {
    GameObject* panel = k.Picture(exitPanel, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {900, 520});
    k.Label(panel, "Title", "LEAVE THE GAME?", 70, {0.5f, 0.5f}, {0, 110}, {800, 100}, 1, GOLD);
    k.Btn(panel, "Yes", "btn_secondary", {0.5f, 0.5f}, {-200, -95}, {340, 130}, "YES", 56, [ui_] { ui_->ExitYes(); });
    GameObject* no =
        k.Btn(panel, "No", "btn_primary", {0.5f, 0.5f}, {200, -95}, {340, 130}, "NO", 56, [ui_] { ui_->ExitNo(); });
    k.Layer(exitPanel, true, {no}, {no});
  }
  GameObject* privacy = k.Dim(root, "Privacy", false);
  u->privacyPolicyScreen = privacy;
  {
    GameObject* panel = k.Picture(privacy, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {1100, 620});
    k.Label(panel, "Title", "PRIVACY", 70, {0.5f, 0.5f}, {0, 190}, {1000, 90}, 1, GOLD);
    k.Label(panel, "Line1", "Rotorstrike keeps your progress on this device only.", 38, {0.5f, 0.5f}, {0, 80},
            {1000, 55});
    k.Label(panel, "Line2", "It collects nothing and sends nothing anywhere.", 38, {0.5f, 0.5f}, {0, 22}, {1000, 55});
    GameObject* ok = k.Btn(panel, "Ok", "btn_primary", {0.5f, 0.5f}, {0, -165}, {400, 130}, "OK", 56,
                           [ui_] { ui_->OKBtn_OnclickPrivacy(); });
    k.Layer(privacy, true, {ok}, {ok});
  }
  k.Btn(home, "Privacy", "btn_small", {1, 1}, {-160, -70}, {260, 90}, "PRIVACY", 32,
        [ui_, privacy] { ui_->OpenPopup_Onclick(privacy); });

  // ------------------------------------------------------------ the fade between screens
  GameObject* fadeIn = k.Fill(root, "FadeIn", false);
  {
    auto* im = k.Img(fadeIn, "", {0, 0, 0, 1});
    im->raycastTarget = false;
    auto clip = Clip("clear", 0.28f, false);
    clip->alpha = {{0, 1}, {0.28f, 0}};
    clip->events = {{0.28f, "Disappear"}};
    auto* a = fadeIn->AddComponent<Animation>();
    a->clips.push_back(clip);
    a->unscaledTime = true;
    fadeIn->AddComponent<EventScript>();
  }
  GameObject* fade = k.Fill(root, "Fade", false);
  u->fadeScreen = fade;
  {
    k.Img(fade, "", {0, 0, 0, 1}, true);  // also keeps a second tap from landing mid-switch
    auto clip = Clip("darken", 0.22f, false);
    clip->alpha = {{0, 0}, {0.22f, 1}};
    clip->events = {{0.22f, "FadeScreen"}};
    auto* a = fade->AddComponent<Animation>();
    a->clips.push_back(clip);
    a->unscaledTime = true;
    fade->AddComponent<EventScript>();
    auto* hook = fade->AddComponent<ActivationHook>();
    hook->onDisable = [fadeIn] {
      fadeIn->SetActive(false);
      fadeIn->SetActive(true);
    };
  }

  // ------------------------------------------------------------ saved-progress notice
  // Over every screen, for a few seconds: the saved progress needed attention (a damaged file
  // set aside, a save of a newer version, saving failing). Each notice is shown once, in turn.
  GameObject* notices = k.Fill(root, "Notices");
  GameObject* notice = k.Node(notices, "SaveNotice", {0.5f, 0}, {0, 232}, {1360, 80}, false);
  k.Img(notice, "", {0.05f, 0.05f, 0.08f, 0.82f});
  Text* noticeText = k.Label(notice, "Text", "", 36, {0.5f, 0.5f}, {0, 0}, {1320, 70}, 1, WHITE);
  auto* watch = notices->AddComponent<ActivationHook>();
  watch->onUpdate = [this, notice, noticeText, left = 0.0]() mutable {
    constexpr double NOTICE_SECONDS = 5;
    if (left <= 0 && prefs.HasNotice()) {
      noticeText->text = prefs.TakeNotice();
      notice->SetActive(true);
      left = NOTICE_SECONDS;
    } else if (left > 0) {
      left -= scene.time.fixedDeltaTime;  // real time: a paused mission still reads it
      if (left <= 0) notice->SetActive(false);
    }
  };
}
