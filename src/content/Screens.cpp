// Every screen of the menus and the in-game display, wired to UIManager.
#include <string>

#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "game/ConstController.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "scenery/EventScript.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = ConstController;

namespace {

const Color WHITE{1, 1, 1, 1};
const Color CREAM{1, 0.96f, 0.86f, 1};
const Color GOLD{1, 0.82f, 0.3f, 1};
const Color DIM{0, 0, 0, 0.62f};

struct UiKit {
  Scene& s;
  SpriteBank& sb;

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
  Image* Img(GameObject* o, const std::string& art, Color c = WHITE, bool raycast = false) {
    auto* im = o->AddComponent<Image>();
    im->sprite = art.empty() ? nullptr : sb.Get(art);
    im->color = c;
    im->raycastTarget = raycast;
    return im;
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
    if (!label.empty()) Label(o, "Label", label, fontSize, {0.5f, 0.5f}, {0, 4}, size, 1, WHITE);
    auto* feel = o->AddComponent<ActivationHook>();
    feel->onUpdate = [o, b] {
      const float k = b->pressed ? 0.94f : 1.0f;
      o->transform.localScale = {k, k, 1};
    };
    return o;
  }
  GameObject* IconBtn(GameObject* parent, const std::string& name, const std::string& icon, Vector2 anchor, Vector2 pos,
                      std::function<void()> onClick) {
    GameObject* o = Btn(parent, name, "btn_round", anchor, pos, {150, 150}, "", 0, std::move(onClick));
    Picture(o, "Icon", icon, {0.5f, 0.5f}, {0, 0}, {86, 86});
    return o;
  }
  GameObject* Dim(GameObject* parent, const std::string& name, bool active) {
    GameObject* o = Fill(parent, name, active);
    Img(o, "", DIM, true);  // swallows presses meant for what lies below
    return o;
  }
};

std::shared_ptr<AnimationClip> Clip(const std::string& name, float length, bool loop) {
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  c->length = length;
  c->loop = loop;
  return c;
}

}  // namespace

void Game::BuildScreens() {
  Scene& s = scene;
  UiKit k{s, sprites};
  GameObject* root = s.CreateObject("UI");
  uiRoot = root;
  root->AddComponent<Canvas>();
  auto* u = root->AddComponent<UIManager>();
  ui = u;
  UIManager* ui_ = u;
  const float CW = static_cast<float>(s.screen.width) * 1080.0f / static_cast<float>(s.screen.height);
  (void)CW;

  // ------------------------------------------------------------ in game (drawn under the menus)
  GameObject* inGame = k.Fill(root, "InGame", false);
  u->inGame = inGame;
  {
    GameObject* touch = k.Fill(inGame, "TouchArea");
    touchArea = touch->AddComponent<PointerArea>();
    touchArea->onPointerDown = [] {
      if (PlayerController::Instance) PlayerController::Instance->PointerDown();
    };
    touchArea->onPointerUp = [] {
      if (PlayerController::Instance) PlayerController::Instance->PointerUp();
    };
    GameObject* frame = k.Picture(inGame, "HpFrame", "hud_hp_frame", {0, 1}, {300, -64}, {520, 56});
    GameObject* bar = k.Node(frame, "HpBar", {0, 0.5f}, {10, 0}, {500, 40}, true, {0, 0.5f});
    k.Img(bar, "hud_hp_fill");
    u->hpBar = bar;
    k.Picture(inGame, "RescueIcon", "icon_rescue", {0, 1}, {630, -64}, {76, 76});
    u->rescueText = k.Label(inGame, "Rescued", "0/5", 50, {0, 1}, {760, -64}, {180, 70}, 1, WHITE, TextAlign::Left);
    k.Label(inGame, "ScoreCaption", "SCORE", 30, {0.5f, 1}, {0, -36}, {300, 40}, 1, GOLD);
    u->scoreText = k.Label(inGame, "Score", "0", 58, {0.5f, 1}, {0, -86}, {400, 70}, 1, WHITE);
    k.Picture(inGame, "CoinIcon", "icon_coin", {1, 1}, {-430, -64}, {70, 70});
    u->coinText = k.Label(inGame, "Coins", "0", 50, {1, 1}, {-300, -64}, {190, 70}, 1, WHITE, TextAlign::Left);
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
    hud->onUpdate = [this, hint] {
      const bool waiting = gc && !gc->StartFire && !gc->GameOver;
      if (hint->activeSelf() != waiting) hint->SetActive(waiting);
    };
    GameObject* banner = k.Picture(inGame, "Victory", "victory_banner", {0.5f, 0.5f}, {0, 140}, {1300, 320}, false);
    {
      auto arrive = Clip("arrive", 0.6f, false);
      arrive->scaleX = arrive->scaleY = {{0, 0.2f}, {0.4f, 1.12f}, {0.6f, 1}};
      arrive->alpha = {{0, 0}, {0.25f, 1}};
      banner->AddComponent<Animation>()->clips.push_back(arrive);
    }
    u->victory = banner;
    // Pause: the button, then the menu above everything of the mission.
    GameObject* pause = k.Dim(inGame, "PauseMenu", false);
    pauseMenu = pause;
    k.IconBtn(inGame, "PauseButton", "icon_pause", {1, 1}, {-100, -100}, [ui_, pause] { ui_->Pause(pause); });
    pause->SetParent(nullptr, false);
    pause->SetParent(inGame, false);  // keep the menu last, so it draws over the pause button
    k.Picture(pause, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {900, 560});
    k.Label(pause, "Title", "PAUSED", 90, {0.5f, 0.5f}, {0, 170}, {800, 110}, 1, GOLD);
    k.Btn(pause, "Resume", "btn_primary", {0.5f, 0.5f}, {0, 10}, {520, 150}, "RESUME", 60,
          [ui_, pause] { ui_->Resume(pause); });
    k.Btn(pause, "Leave", "btn_secondary", {0.5f, 0.5f}, {0, -160}, {440, 130}, "LEAVE MISSION", 44,
          [ui_, pause] { ui_->ExitMission(pause); });
  }

  // ------------------------------------------------------------ home
  GameObject* home = k.Fill(root, "Home");
  u->homeScreen = home;
  k.Img(home, "home_bg", WHITE, true);
  k.Picture(home, "Logo", "logo", {0.5f, 1}, {0, -240}, {1100, 300});
  {
    GameObject* tap =
        k.Btn(home, "TapToStart", "", {0.5f, 0.5f}, {0, -190}, {1000, 220}, "", 0, [ui_] { ui_->TapToStart(); });
    tap->GetComponent<Image>()->color = {0, 0, 0, 0};
    Text* t = k.Label(tap, "Label", "TAP TO START", 92, {0.5f, 0.5f}, {0, 0}, {1000, 140}, 1, WHITE);
    auto blink = Clip("blink", 1.6f, true);
    blink->alpha = {{0, 1}, {0.8f, 0.45f}, {1.6f, 1}};
    t->gameObject->AddComponent<Animation>()->clips.push_back(blink);
  }
  k.Btn(home, "Options", "btn_small", {0.5f, 0}, {-540, 110}, {300, 110}, "OPTIONS", 40,
        [ui_] { ui_->OptionBtn_Onclick(); });
  k.Btn(home, "Tutorial", "btn_small", {0.5f, 0}, {-180, 110}, {300, 110}, "TUTORIAL", 40,
        [ui_] { ui_->TutorialBtn_Onclick(); });
  k.Btn(home, "RateUs", "btn_small", {0.5f, 0}, {180, 110}, {300, 110}, "RATE US", 40, [ui_] { ui_->RateUs(); });
  k.Btn(home, "Quit", "btn_small", {0.5f, 0}, {540, 110}, {300, 110}, "QUIT", 40, [ui_] { ui_->QuitGame(); });

  // ------------------------------------------------------------ tutorials
  GameObject* tutorials = k.Fill(root, "Tutorials", false);
  u->tutorialsScreen = tutorials;
  k.Img(tutorials, "home_bg", {0.45f, 0.45f, 0.5f, 1}, true);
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
  for (int n = 0; n < pageCount; ++n) {
    GameObject* page = k.Fill(tutorials, "Page" + std::to_string(n), false);
    tutorialPages.push_back(page);
    u->tutorials.push_back(page);
    if (n < pageCount - 1) {
      auto* b = page->AddComponent<Button>();
      k.Img(page, "", {0, 0, 0, 0}, true);
      b->onClick = [ui_, n] { ui_->TapTutorial(n); };
    }
    k.Picture(page, "Panel", "panel", {0.5f, 0.5f}, {0, 0}, {1300, 900});
    k.Picture(page, "Art", pages[n].art, {0.5f, 0.5f}, {0, 130}, {800, 500});
    k.Label(page, "Title", pages[n].title, 80, {0.5f, 0.5f}, {0, -170}, {1200, 100}, 1, GOLD);
    k.Label(page, "Line1", pages[n].line1, 44, {0.5f, 0.5f}, {0, -245}, {1200, 60});
    k.Label(page, "Line2", pages[n].line2, 44, {0.5f, 0.5f}, {0, -300}, {1200, 60});
    k.Label(page, "Step", std::to_string(n + 1) + " / " + std::to_string(pageCount), 34, {0.5f, 0.5f}, {560, 390},
            {160, 50});
    if (n < pageCount - 1) {
      Text* t = k.Label(page, "Hint", "TAP TO CONTINUE", 40, {0.5f, 0}, {0, 40}, {800, 60}, 1, WHITE);
      auto blink = Clip("blink", 1.6f, true);
      blink->alpha = {{0, 1}, {0.8f, 0.4f}, {1.6f, 1}};
      t->gameObject->AddComponent<Animation>()->clips.push_back(blink);
    } else {
      // The last page starts the training mission on the first run, and goes back to the map
      // when the tutorial was opened later from the home screen.
      lastTutorialStart = k.Btn(page, "StartTraining", "btn_primary", {0.5f, 0}, {-150, 80}, {520, 150},
                                "START TRAINING", 52, [ui_] { ui_->Done(); });
      GameObject* skip = k.Btn(page, "Skip", "btn_small", {0.5f, 0}, {300, 80}, {300, 110}, "SKIP", 40,
                               [ui_, n] { ui_->TapTutorial(n); });
      lastTutorialContinue = k.Btn(page, "Continue", "btn_primary", {0.5f, 0}, {0, 80}, {520, 150}, "CONTINUE", 56,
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
    }
  }
  {
    // Pages shown last time must not linger under page one the next time.
    auto* hook = tutorials->AddComponent<ActivationHook>();
    std::vector<GameObject*> list = tutorialPages;
    hook->onDisable = [list] {
      for (GameObject* p : list) p->SetActive(false);
    };
  }

  // ------------------------------------------------------------ options
  GameObject* options = k.Fill(root, "Options", false);
  u->optionsScreen = options;
  k.Img(options, "home_bg", {0.45f, 0.45f, 0.5f, 1}, true);
  k.Picture(options, "Panel", "panel_small", {0.5f, 0.5f}, {0, 20}, {900, 620});
  k.Label(options, "Title", "OPTIONS", 90, {0.5f, 0.5f}, {0, 230}, {800, 110}, 1, GOLD);
  u->checkSpr = sprites.Get("checkbox_on");
  u->uncheckSpr = sprites.Get("checkbox_off");
  auto checkRow = [&](const std::string& name, const std::string& icon, float y, std::function<void()> onClick) {
    k.Picture(options, name + "Icon", icon, {0.5f, 0.5f}, {-280, y}, {90, 90});
    k.Label(options, name + "Label", name == "Music" ? "MUSIC" : "SOUND", 60, {0.5f, 0.5f}, {-60, y}, {300, 90}, 1,
            WHITE, TextAlign::Left);
    GameObject* box =
        k.Btn(options, name + "Box", "checkbox_on", {0.5f, 0.5f}, {260, y}, {120, 120}, "", 0, std::move(onClick));
    return box->GetComponent<Image>();
  };
  u->musicCheckBox = checkRow("Music", "icon_music", 80, [ui_] { ui_->MusicBtn_Onclick(); });
  u->soundCheckBox = checkRow("Sound", "icon_sound", -80, [ui_] { ui_->SoundBtn_Onclick(); });
  k.Btn(options, "Back", "btn_secondary", {0.5f, 0.5f}, {0, -230}, {440, 130}, "BACK", 52,
        [ui_] { ui_->BackBtn2_Onclick(); });

  // ------------------------------------------------------------ map
  GameObject* map = k.Fill(root, "Map", false);
  u->mapScreen = map;
  k.Img(map, "", {0.06f, 0.2f, 0.3f, 1}, true);
  GameObject* chart = k.Node(map, "Chart", {0.5f, 0.5f}, {0, 0}, {1920, 1080});
  k.Img(chart, "map_bg");
  const Vector2 spots[6] = {{300, 760}, {560, 520}, {820, 720}, {1080, 470}, {1340, 700}, {1600, 430}};
  const char* names[6] = {"JUNGLE", "DESERT", "NIGHT JUNGLE", "SNOW", "CITY", "FORTRESS"};
  u->unlockedLevel = sprites.Get("marker_unlocked");
  for (int n = 1; n <= 6; ++n) {
    const Vector2 p{spots[n - 1].x - 960, 540 - spots[n - 1].y};
    GameObject* marker = k.Btn(chart, "Marker" + std::to_string(n), "marker_locked", {0.5f, 0.5f}, p, {170, 170}, "", 0,
                               [ui_, n] { ui_->ChooseMission_Onclick(n); });
    auto pulse = Clip("pulse", 0.9f, true);
    pulse->scaleX = pulse->scaleY = {{0, 1}, {0.45f, 1.18f}, {0.9f, 1}};
    auto* a = marker->AddComponent<Animation>();
    a->clips.push_back(pulse);
    a->playAutomatically = false;
    u->levelAnim.push_back(a);
    k.Label(chart, "Number" + std::to_string(n), std::to_string(n), 56, {0.5f, 0.5f}, {p.x, p.y - 120}, {120, 70}, 1,
            WHITE);
  }
  k.Picture(map, "TopBar", "ribbon", {0.5f, 1}, {120, -80}, {820, 140});
  u->missionName = k.Label(map, "MissionName", "MISSION 1", 50, {0.5f, 1}, {120, -72}, {760, 80}, 1, WHITE);
  k.Picture(map, "CoinIcon", "icon_coin", {0, 1}, {230, -70}, {70, 70});
  u->totalCoinInMap = k.Label(map, "Coins", "0", 46, {0, 1}, {365, -70}, {190, 70}, 1, WHITE, TextAlign::Left);
  k.Picture(map, "DiamondIcon", "icon_diamond", {0, 1}, {500, -70}, {70, 70});
  u->totalDiamondInMap = k.Label(map, "Diamonds", "0", 46, {0, 1}, {625, -70}, {170, 70}, 1, WHITE, TextAlign::Left);
  k.IconBtn(map, "Home", "icon_home", {0, 1}, {100, -100}, [ui_] { ui_->HomeBtn_Onclick(); });
  k.Btn(map, "Play", "btn_primary", {1, 0}, {-320, 110}, {520, 150}, "FLY!", 70, [ui_] { ui_->Play(); });
  {
    auto* info = map->AddComponent<ActivationHook>();
    std::vector<std::string> lookNames(names, names + 6);
    info->onUpdate = [this, lookNames] {
      // The map shows the current totals and the chosen mission.
      const int m = gc ? gc->mapLevel : 1;
      const std::string name = m >= 1 && m <= 6 ? "MISSION " + std::to_string(m) + "  " + lookNames[m - 1] : "";
      if (ui->missionName->text != name) ui->missionName->text = name;
      const std::string coins = FloatText(prefs.GetFloat(CC::COIN, 0));
      if (ui->totalCoinInMap->text != coins) ui->totalCoinInMap->text = coins;
      const std::string dia = FloatText(prefs.GetFloat(CC::DIAMOND, 0));
      if (ui->totalDiamondInMap->text != dia) ui->totalDiamondInMap->text = dia;
    };
  }
  GameObject* locked = k.Dim(map, "UnlockNotify", false);
  u->unlockNotify = locked;
  {
    GameObject* panel = k.Picture(locked, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {900, 560});
    k.Picture(panel, "Lock", "marker_locked", {0.5f, 0.5f}, {0, 160}, {150, 150});
    k.Label(panel, "Before", "WIN MISSION", 56, {0.5f, 0.5f}, {-60, 20}, {500, 80}, 1, WHITE);
    u->lvlNeedUnlock = k.Label(panel, "Number", "0", 80, {0.5f, 0.5f}, {230, 22}, {120, 100}, 1, GOLD);
    k.Label(panel, "After", "to unlock this one", 44, {0.5f, 0.5f}, {0, -60}, {800, 60});
    k.Btn(panel, "Ok", "btn_primary", {0.5f, 0.5f}, {0, -180}, {440, 130}, "OK", 56, [ui_] { ui_->OKBtn2_Onclick(); });
  }

  // ------------------------------------------------------------ hangar
  GameObject* hangar = k.Fill(root, "Hangar", false);
  u->hangar = hangar;
  k.Img(hangar, "hangar_bg", WHITE, true);
  {
    GameObject* preview = k.Node(hangar, "Preview", {0.5f, 0.5f}, {-330, -150}, {624, 288});
    auto layer = [&](const std::string& name, const std::string& art, bool active) {
      GameObject* o = k.Node(preview, name, {0.5f, 0.5f}, {0, 0}, {624, 288}, active);
      k.Img(o, art);
      return o;
    };
    layer("Body", "heli_body", true);
    u->helicopper1 = layer("Airframe1", "heli_frame1", false);
    u->helicopper2 = layer("Airframe2", "heli_frame2", false);
    u->helicopper3 = layer("Airframe3", "heli_frame3", false);
    u->normalSideGun = layer("SideGun", "gun_side_normal", false);
    u->upgradedSideGun = layer("SideGunUpgraded", "gun_side_upgraded", false);
    u->mainGun = layer("MainGun", "gun_main", false);
    layer("Rotor", "heli_rotor", true);
    u->drones1 = k.Picture(preview, "Drone1", "drone_1", {0.5f, 0.5f}, {-120, 250}, {198, 110}, false);
    u->drones2 = k.Picture(preview, "Drone2", "drone_2", {0.5f, 0.5f}, {-150, -230}, {198, 110}, false);
  }
  k.Picture(hangar, "Panel", "panel", {1, 0.5f}, {-480, -20}, {900, 760});
  u->emptySpr = sprites.Get("step_empty");
  u->upgradedSpr = sprites.Get("step_bought");
  auto row = [&](const std::string& type, const std::string& title, const std::string& currency, int steps, float y,
                 std::vector<Image*>& trail, Text*& price) {
    GameObject* r = k.Node(hangar, type + "Row", {1, 0.5f}, {-480, y}, {860, 220});
    k.Label(r, "Title", title, 50, {0, 0.5f}, {40, 60}, {400, 70}, 1, GOLD, TextAlign::Left);
    for (int i = 0; i < steps; ++i) {
      GameObject* pip = k.Node(r, "Step" + std::to_string(i), {0, 0.5f}, {64 + i * 54.0f, -20}, {46, 70});
      trail.push_back(k.Img(pip, "step_empty"));
    }
    k.Picture(r, "Currency", currency, {1, 0.5f}, {-300, 60}, {60, 60});
    price = k.Label(r, "Price", "0", 46, {1, 0.5f}, {-190, 60}, {180, 70}, 1, WHITE, TextAlign::Left);
    k.Btn(r, "Upgrade", "btn_secondary", {1, 0.5f}, {-170, -40}, {280, 100}, "UPGRADE", 38,
          [ui_, type] { ui_->UpgradeBtn_Onclick(type); });
  };
  row("ARMOR", "ARMOUR", "icon_coin", tuning::MAX_ARMOR - 1, 230, u->armorTrail, u->armorPriceTxt);
  row("GUN", "MAIN GUN", "icon_coin", tuning::MAX_GUN - 1, 0, u->mainGunTrail, u->mainGunPriceTxt);
  row("DRONES", "DRONES", "icon_diamond", tuning::MAX_DRONES, -230, u->dronesTrail, u->dronesPriceTxt);
  k.Picture(hangar, "CoinIcon", "icon_coin", {1, 1}, {-620, -70}, {70, 70});
  u->totalCoinInHangar = k.Label(hangar, "Coins", "0", 46, {1, 1}, {-490, -70}, {200, 70}, 1, WHITE, TextAlign::Left);
  k.Picture(hangar, "DiamondIcon", "icon_diamond", {1, 1}, {-350, -70}, {70, 70});
  u->totalDiamondInHangar =
      k.Label(hangar, "Diamonds", "0", 46, {1, 1}, {-230, -70}, {140, 70}, 1, WHITE, TextAlign::Left);
  {
    Text* stats = k.Label(hangar, "Stats", "", 40, {0.5f, 1}, {-330, -190}, {900, 60}, 1, WHITE);
    auto* hook = hangar->AddComponent<ActivationHook>();
    hook->onUpdate = [this, stats] {
      const int armor = prefs.GetInt(CC::ARMOR_LEVEL, 1);
      const std::string t = "HIT POINTS " + std::to_string(armor * 15 + 50) + "   GUN LV " +
                            std::to_string(prefs.GetInt(CC::PLAYER_GUN_LEVEL, 1)) + "   DRONES LV " +
                            std::to_string(prefs.GetInt(CC::DRONES_LEVEL, 0));
      if (stats->text != t) stats->text = t;
    };
  }
  k.IconBtn(hangar, "Back", "icon_back", {0, 1}, {100, -100}, [ui_] { ui_->BackToMap(); });
  k.Btn(hangar, "Done", "btn_primary", {0.5f, 0}, {-330, 110}, {520, 150}, "TAKE OFF", 62, [ui_] { ui_->Done(); });

  // ------------------------------------------------------------ shop popups (shared)
  GameObject* shop = k.Dim(root, "DiamondCrate", false);
  u->popupDiamond = shop;
  {
    GameObject* panel = k.Picture(shop, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {1000, 620});
    k.Picture(panel, "Gem", "icon_diamond", {0.5f, 0.5f}, {0, 200}, {120, 120});
    k.Label(panel, "Title", "SUPPLY CRATE", 70, {0.5f, 0.5f}, {0, 90}, {900, 90}, 1, GOLD);
    k.Label(panel, "Line1", "Free diamonds for your drones.", 40, {0.5f, 0.5f}, {0, 20}, {900, 55});
    k.Label(panel, "Line2", "This is a demo: no real payment exists.", 34, {0.5f, 0.5f}, {0, -30}, {900, 50});
    k.Btn(panel, "Five", "btn_primary", {0.5f, 0.5f}, {-230, -160}, {400, 130}, "+5", 60,
          [ui_] { ui_->Purchase("D5"); });
    k.Btn(panel, "Twenty", "btn_primary", {0.5f, 0.5f}, {230, -160}, {400, 130}, "+20", 60,
          [ui_] { ui_->Purchase("D20"); });
    k.IconBtn(panel, "Close", "icon_close", {1, 1}, {-40, -40}, [ui_, shop] { ui_->ExitPopup_Onclick(shop); });
  }
  GameObject* coinCrate = k.Dim(root, "CoinCrate", false);
  u->popupCoin = coinCrate;
  {
    GameObject* panel = k.Picture(coinCrate, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {1000, 620});
    k.Picture(panel, "Coin", "icon_coin", {0.5f, 0.5f}, {0, 200}, {120, 120});
    k.Label(panel, "Title", "COIN CRATE", 70, {0.5f, 0.5f}, {0, 90}, {900, 90}, 1, GOLD);
    k.Label(panel, "Line1", "A free crate of coins for the hangar.", 40, {0.5f, 0.5f}, {0, 20}, {900, 55});
    k.Label(panel, "Line2", "This is a demo: no real payment exists.", 34, {0.5f, 0.5f}, {0, -30}, {900, 50});
    k.Btn(panel, "Take", "btn_primary", {0.5f, 0.5f}, {0, -160}, {440, 130}, "+250", 60,
          [ui_] { ui_->Purchase("C250"); });
    k.IconBtn(panel, "Close", "icon_close", {1, 1}, {-40, -40},
              [ui_, coinCrate] { ui_->ExitPopup_Onclick(coinCrate); });
  }
  k.IconBtn(map, "Shop", "icon_shop", {1, 1}, {-100, -100}, [ui_, shop] { ui_->OpenPopup_Onclick(shop); });
  k.IconBtn(hangar, "Shop", "icon_shop", {1, 1}, {-100, -100}, [ui_, shop] { ui_->OpenPopup_Onclick(shop); });
  k.IconBtn(hangar, "CoinShop", "icon_coin", {1, 1}, {-760, -100},
            [ui_, coinCrate] { ui_->OpenPopup_Onclick(coinCrate); });

  // ------------------------------------------------------------ results
  GameObject* over = k.Fill(root, "Results", false);
  u->overScreen = over;
  k.Img(over, "home_bg", {0.5f, 0.5f, 0.55f, 1}, true);
  k.Picture(over, "Ribbon", "ribbon", {0.5f, 1}, {0, -110}, {1100, 170});
  u->missionResult = k.Label(over, "Headline", "", 70, {0.5f, 1}, {0, -100}, {1000, 100}, 1, WHITE);
  GameObject* normal = k.Node(over, "MissionPanel", {0.5f, 0.5f}, {0, 20}, {1300, 700}, false);
  u->notifyNormalLevel = normal;
  {
    k.Img(normal, "panel");
    auto line = [&](const std::string& caption, float y, Text*& value, float size) {
      k.Label(normal, caption + "Caption", caption, size * 0.8f, {0.5f, 0.5f}, {-170, y}, {500, 70}, 1, GOLD,
              TextAlign::Left);
      value =
          k.Label(normal, caption + "Value", "0", size, {0.5f, 0.5f}, {190, y}, {260, 70}, 1, WHITE, TextAlign::Right);
    };
    line("ENEMIES", 270, u->enemyKillBonus, 50);
    line("BOSS", 200, u->bossBonus, 50);
    line("RESCUE", 130, u->rescueBonus, 50);
    line("SCORE", 40, u->score, 64);
    line("BEST", -40, u->bestScore, 50);
    auto medal = [&](const std::string& name, const std::string& caption, float x) {
      GameObject* m = k.Picture(normal, name, "medal_star", {0.5f, 0.5f}, {x, -200}, {200, 200});
      k.Label(normal, name + "Caption", caption, 30, {0.5f, 0.5f}, {x, -320}, {300, 45}, 1, CREAM);
      return m->GetComponent<Image>();
    };
    u->killBossMedal = medal("BossMedal", "BOSS DOWN", -380);
    u->rescueMedal = medal("RescueMedal", "ALL RESCUED", 0);
    u->killAllMedal = medal("KillAllMedal", "NO ONE LEFT", 380);
    u->killBossSpr = sprites.Get("medal_boss");
    u->rescueSpr = sprites.Get("medal_rescue");
    u->killAllSpr = sprites.Get("medal_killall");
    u->starSpr = sprites.Get("medal_star");
  }
  // The saved totals, after this run's coins were credited: shown whichever panel is up.
  {
    k.Picture(over, "CoinIcon", "icon_coin", {0, 0}, {90, 90}, {70, 70});
    u->totalCoinInOver = k.Label(over, "Coins", "0", 46, {0, 0}, {225, 90}, {200, 70}, 1, WHITE, TextAlign::Left);
    k.Picture(over, "DiamondIcon", "icon_diamond", {0, 0}, {380, 90}, {70, 70});
    u->totalDiamondInOver = k.Label(over, "Diamonds", "0", 46, {0, 0}, {505, 90}, {160, 70}, 1, WHITE, TextAlign::Left);
  }
  resultsContinue = k.Btn(normal, "Continue", "btn_primary", {0.5f, 0}, {0, -95}, {520, 150}, "CONTINUE", 60,
                          [ui_] { ui_->BackToMap(); });
  GameObject* training = k.Node(over, "TrainingPanel", {0.5f, 0.5f}, {0, -40}, {1300, 720}, false);
  u->notifyLevel_0 = training;
  {
    k.Img(training, "panel", WHITE, true);
    k.Picture(training, "Medal", "medal_boss", {0.5f, 0.5f}, {0, 170}, {220, 220});
    k.Label(training, "Title", "TRAINING COMPLETE", 80, {0.5f, 0.5f}, {0, 0}, {1200, 100}, 1, GOLD);
    k.Label(training, "Line1", "You are ready, pilot.", 46, {0.5f, 0.5f}, {0, -80}, {1200, 60});
    k.Label(training, "Line2", "Pick your first mission on the map.", 46, {0.5f, 0.5f}, {0, -140}, {1200, 60});
    resultsTrainingOk = k.Btn(training, "Ok", "btn_primary", {0.5f, 0.5f}, {0, -270}, {440, 130}, "TO THE MAP", 50,
                              [ui_] { ui_->OKBtn_Onclick(); });
  }

  // ------------------------------------------------------------ exit and privacy panels
  GameObject* exitPanel = k.Fill(root, "ExitPanel", false);
  u->ExitPanel = exitPanel;
  k.Img(exitPanel, "home_bg", {0.45f, 0.45f, 0.5f, 1}, true);
  {
    GameObject* panel = k.Picture(exitPanel, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {900, 520});
    k.Label(panel, "Title", "LEAVE THE GAME?", 70, {0.5f, 0.5f}, {0, 120}, {850, 100}, 1, GOLD);
    k.Btn(panel, "Yes", "btn_secondary", {0.5f, 0.5f}, {-200, -100}, {340, 130}, "YES", 56, [ui_] { ui_->ExitYes(); });
    k.Btn(panel, "No", "btn_primary", {0.5f, 0.5f}, {200, -100}, {340, 130}, "NO", 56, [ui_] { ui_->ExitNo(); });
  }
  GameObject* privacy = k.Dim(root, "Privacy", false);
  u->PrivacyPolicyGameobject = privacy;
  {
    GameObject* panel = k.Picture(privacy, "Panel", "panel_small", {0.5f, 0.5f}, {0, 0}, {1100, 620});
    k.Label(panel, "Title", "PRIVACY", 70, {0.5f, 0.5f}, {0, 200}, {1000, 90}, 1, GOLD);
    k.Label(panel, "Line1", "Rotorstrike keeps your progress on this device only.", 38, {0.5f, 0.5f}, {0, 80},
            {1050, 55});
    k.Label(panel, "Line2", "It collects nothing and sends nothing anywhere.", 38, {0.5f, 0.5f}, {0, 20}, {1050, 55});
    k.Btn(panel, "Ok", "btn_primary", {0.5f, 0.5f}, {0, -180}, {400, 130}, "OK", 56,
          [ui_] { ui_->OKBtn_OnclickPrivacy(); });
  }
  k.Btn(home, "Privacy", "btn_small", {1, 1}, {-170, -70}, {260, 90}, "PRIVACY", 32,
        [ui_, privacy] { ui_->OpenPopup_Onclick(privacy); });

  // ------------------------------------------------------------ the fade between screens
  GameObject* fadeIn = k.Fill(root, "FadeIn", false);
  {
    auto* im = k.Img(fadeIn, "", {0, 0, 0, 1});
    im->raycastTarget = false;
    auto clip = Clip("clear", 0.28f, false);
    clip->alpha = {{0, 1}, {0.28f, 0}};
    clip->events = {{0.28f, "Disapper"}};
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
