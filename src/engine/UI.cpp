/*
 * Lays out the UI, finds what lies under a screen point and turns queued input into button and
 * pointer-area callbacks. Canvases list themselves with the scene while attached, and each query
 * walks them afresh into a flat list of rectangles, parents before children. Hit tests read that
 * list backwards, so what is drawn last wins. Rectangles are in canvas units with y up, while
 * pointer events arrive in pixels with y down.
 */
#include "engine/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace eng {

void Canvas::OnAttached() {
  scene().canvases.push_back(this);
}
void Canvas::OnDetached() {
  auto& v = scene().canvases;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
float Canvas::Scale() const {
  return static_cast<float>(scene().screen.height) / referenceHeight;
}
float Canvas::Width() const {
  return referenceHeight * static_cast<float>(scene().screen.width) / static_cast<float>(scene().screen.height);
}

// Widens a button's rectangle about its centre to at least minHitSize on each axis: 40 wide at x
// 100 with a minimum of 100 becomes 100 wide at x 70.
Rect HitArea(const GameObject* o, Rect drawn) {
  const auto* b = o->GetComponent<Button>();
  if (!b) return drawn;
  const float w = std::max(drawn.w, b->minHitSize.x), h = std::max(drawn.h, b->minHitSize.y);
  return {drawn.x + (drawn.w - w) * 0.5f, drawn.y + (drawn.h - h) * 0.5f, w, h};
}

GameObject* UILayer::FirstShown(const std::vector<GameObject*>& list) {
  for (GameObject* o : list)
    if (o && o->activeInHierarchy()) return o;
  return nullptr;
}

// Clicks without a pointer, so modal layers and raycast blocking are not consulted; true means
// onClick ran.
bool PressButton(GameObject* button) {
  if (!button || !button->activeInHierarchy()) return false;
  auto* b = button->GetComponent<Button>();
  if (!b || !b->interactable || !b->onClick) return false;
  b->onClick();
  return true;
}

void Image::SetNativeSize() {
  if (!sprite) return;
  if (auto* rt = gameObject->GetComponent<RectTransform>()) rt->size = {sprite->width, sprite->height};
}

// Flips y and rescales: on a screen 540 high s is 0.5, so pixel (100, 40) becomes (200, 1000).
Vector2 Scene::ScreenToCanvas(Vector2 p) const {
  const float s = static_cast<float>(screen.height) / 1080.0f;
  return {p.x / s, (static_cast<float>(screen.height) - p.y) / s};
}

Rect PlaceInParent(const GameObject& o, Rect parent, Vector2 parentScale, Vector3 localScale) {
  const auto* rt = o.GetComponent<RectTransform>();
  if (!rt) return parent;
  const Vector3& at = o.transform.localPosition;
  // Stretched elements ignore size, anchor and pivot and scale about the parent's centre: scale
  // 0.5 in a parent 200 wide gives 100, inset by 50.
  if (rt->stretch) {
    const float w = parent.w * std::fabs(localScale.x), h = parent.h * std::fabs(localScale.y);
    return {parent.x + (parent.w - w) * 0.5f + at.x * parentScale.x,
            parent.y + (parent.h - h) * 0.5f + at.y * parentScale.y, w, h};
  }
  // The pivot point of the element lands on the anchor point plus offset. With a parent 1000 wide
  // at x 0, anchor 0.5, offset 20 and scale 1, ax is 520; a width of 100 with pivot 0.5 then
  // starts at 470.
  const float ax = parent.x + rt->anchor.x * parent.w + at.x * parentScale.x;
  const float ay = parent.y + rt->anchor.y * parent.h + at.y * parentScale.y;
  const float w = rt->size.x * (parentScale.x * std::fabs(localScale.x));
  const float h = rt->size.y * (parentScale.y * std::fabs(localScale.y));
  return {ax - rt->pivot.x * w, ay - rt->pivot.y * h, w, h};
}

void Scene::CollectUI(GameObject* o, Canvas* canvas, Rect parent, Vector2 parentScale, float alpha,
                      std::vector<UIDrawItem>& out) const {
  if (!o->activeInHierarchy()) return;
  const Vector3 ls = o->transform.localScale;
  const Vector2 scale{parentScale.x * std::fabs(ls.x), parentScale.y * std::fabs(ls.y)};
  const Rect r = PlaceInParent(*o, parent, parentScale, ls);
  float a = alpha;
  if (auto* g = o->GetComponent<CanvasGroup>()) a *= g->alpha;
  out.push_back({o, canvas, r, scale, o->transform.localRotation, a});
  for (GameObject* ch : o->children()) CollectUI(ch, canvas, r, scale, a, out);
}

void Scene::BuildUIDrawList(std::vector<UIDrawItem>& out) const {
  out.clear();
  std::vector<Canvas*> order(canvases.begin(), canvases.end());
  // Stable, so canvases of equal sortingOrder stay in the order they were attached.
  std::stable_sort(order.begin(), order.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (Canvas* c : order) {
    GameObject* root = c->gameObject;
    if (!root->activeInHierarchy()) continue;
    const Rect full{0, 0, c->Width(), c->Height()};
    out.push_back({root, c, full, {1, 1}, 0, 1});
    for (GameObject* ch : root->children()) CollectUI(ch, c, full, {1, 1}, 1, out);
  }
}

namespace {
bool IsTarget(const GameObject* o) {
  if (o->GetComponent<Button>() || o->GetComponent<PointerArea>()) return true;
  if (auto* g = o->GetComponent<Graphic>()) return g->raycastTarget;
  return false;
}
bool Inside(const GameObject* o, const GameObject* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}
// One group that lets raycasts through frees its whole subtree; a group further down cannot turn
// blocking back on.
bool RaycastBlocked(const GameObject* o) {
  for (; o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>())
      if (!g->blocksRaycasts) return true;
  return false;
}
// Climbs from the hit element, so a label inside a button presses the button. The handler test
// comes before the canvas test, so a handler on the canvas object itself still counts.
GameObject* HandlerOf(GameObject* o) {
  for (; o; o = o->parent()) {
    if (o->GetComponent<Button>() || o->GetComponent<PointerArea>()) return o;
    if (o->GetComponent<Canvas>()) return nullptr;
  }
  return nullptr;
}
}  // namespace

GameObject* Scene::RaycastUI(Vector2 screenPos) {
  BuildUIDrawList(uiScratch_);
  const GameObject* modal = nullptr;  // the topmost open popup keeps every press to itself
  // Runs to the end without a break because the last match is the topmost.
  for (const UIDrawItem& it : uiScratch_)
    if (const auto* layer = it.object->GetComponent<UILayer>(); layer && layer->modal) modal = it.object;
  const Vector2 p = ScreenToCanvas(screenPos);
  for (size_t i = uiScratch_.size(); i-- > 0;) {
    const UIDrawItem& it = uiScratch_[i];
    if (it.object->GetComponent<Canvas>()) continue;
    if (!IsTarget(it.object) || !HitArea(it.object, it.rect).Contains(p) || RaycastBlocked(it.object)) continue;
    if (modal && !Inside(it.object, modal)) continue;  // outside the open popup: nothing reacts
    return it.object;
  }
  return nullptr;
}

UILayer* Scene::TopUILayer() const {
  BuildUIDrawList(uiScratch_);
  UILayer* top = nullptr;
  for (const UIDrawItem& it : uiScratch_)
    if (auto* layer = it.object->GetComponent<UILayer>()) top = layer;
  return top;
}

void Scene::ProcessInput() {
  for (size_t i = 0; i < pointerQueue_.size(); ++i) {
    // Copied, and the loop indexed, because a callback may push events and reallocate the queue;
    // those are handled in this same pass.
    const PointerEvent e = pointerQueue_[i];
    if (e.phase == PointerPhase::Down) {
      GameObject* hit = RaycastUI(e.position);
      GameObject* h = hit ? HandlerOf(hit) : nullptr;
      if (!h) continue;  // the press landed on nothing, or on a blocker without a handler
      // The release goes to this target wherever the pointer is by then. A button that is not
      // interactable is captured too, but stays unpressed and so gets no click.
      captures_.push_back({e.pointerId, h});
      if (auto* pa = h->GetComponent<PointerArea>()) {
        pa->held = true;
        if (pa->onPointerDown) pa->onPointerDown();
      } else if (auto* b = h->GetComponent<Button>()) {
        if (b->interactable) b->pressed = true;
      }
    } else if (e.phase == PointerPhase::Up) {
      for (size_t k = 0; k < captures_.size(); ++k) {
        if (captures_[k].pointerId != e.pointerId) continue;
        GameObject* h = captures_[k].target;
        // Dropped before any callback runs, so k is not used on a list that a callback may have
        // changed.
        captures_.erase(captures_.begin() + static_cast<long>(k));
        if (auto* pa = h->GetComponent<PointerArea>()) {
          pa->held = false;
          if (pa->onPointerUp) pa->onPointerUp();
        } else if (auto* b = h->GetComponent<Button>()) {
          const bool wasPressed = b->pressed;
          b->pressed = false;
          GameObject* hit = RaycastUI(e.position);
          // The release must resolve to the same handler again, so sliding off a button before
          // letting go cancels the click.
          if (wasPressed && b->interactable && h->activeInHierarchy() && hit && HandlerOf(hit) == h && b->onClick)
            b->onClick();
        }
        break;
      }
    }
  }
  pointerQueue_.clear();
  // Keys run after the pointer events whatever order they arrived in, and are discarded when onKey
  // is unset.
  for (size_t i = 0; i < keyQueue_.size(); ++i)
    if (onKey) onKey(keyQueue_[i]);
  keyQueue_.clear();
}

}  // namespace eng
