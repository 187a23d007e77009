#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Render.h"

namespace eng {

// A rectangle in canvas units (reference height 1080, y up, origin bottom-left).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// Root of a user interface tree. The canvas is 1080 units tall and as wide as the screen's
// aspect makes it; one canvas unit is screen height / 1080 pixels.
class Canvas : public Component {
 public:
  int sortingOrder = 0;
  float referenceHeight = 1080;
  float Width() const;
  float Height() const { return referenceHeight; }
  float Scale() const;  // pixels per canvas unit

 protected:
  void OnAttached() override;
  void OnDetached() override;
};

// Layout of a UI element: anchored at a point of its parent's rectangle (0..1), offset by the
// object's local position, sized by `size` around `pivot`, scaled by the object's local scale
// (inherited by children). `stretch` fills the parent instead.
class RectTransform : public Component {
 public:
  Vector2 anchor{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 size{100, 100};
  bool stretch = false;
};

// Where `o` sits inside its parent's rectangle, `localScale` being the object's scale as drawn
// (an animation may pulse it) and `parentScale` what its parents' scales add up to.
Rect PlaceInParent(const GameObject& o, Rect parent, Vector2 parentScale, Vector3 localScale);

enum class TextAlign { Left, Center, Right };

class Graphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;
};

class Image : public Graphic {
 public:
  const Sprite* sprite = nullptr;
  bool preserveAspect = false;
  void SetNativeSize();
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 48;  // canvas units
  TextAlign alignment = TextAlign::Center;
  int font = 0;  // 0: body face, 1: bold display face
  bool shadow = true;
};

class Button : public Component {
 public:
  std::function<void()> onClick;
  bool interactable = true;
  bool pressed = false;  // held under a pointer: drawn pushed in
  // The area that takes a press grows around the picture to at least this size (canvas
  // units), so that a small picture still meets a finger.
  Vector2 minHitSize{0, 0};
};

// The rectangle that takes presses for an element drawn at `drawn` (canvas units).
Rect HitArea(const GameObject* o, Rect drawn);

// A press-and-release area (the in-game touch control).
class PointerArea : public Component {
 public:
  std::function<void()> onPointerDown;
  std::function<void()> onPointerUp;
  bool held = false;
};

}  // namespace eng

namespace eng {
// Fades and blocks a whole UI subtree.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool blocksRaycasts = true;
};

// A screen or a popup as the keyboard and a phone's Back button see it. While it is the
// topmost one shown, Enter presses the first shown of its `primary` buttons and Back the first
// shown of its `back` buttons. A modal one (a popup) also keeps every press to itself: while it
// is shown, nothing outside it reacts, whatever is drawn where.
class UILayer : public Component {
 public:
  bool modal = false;
  std::vector<GameObject*> primary, back;
  GameObject* Primary() const { return FirstShown(primary); }
  GameObject* Back() const { return FirstShown(back); }

 private:
  static GameObject* FirstShown(const std::vector<GameObject*>& list);
};

// Clicks a button as a finger would, if it is shown and interactable; false otherwise.
bool PressButton(GameObject* button);
}  // namespace eng
