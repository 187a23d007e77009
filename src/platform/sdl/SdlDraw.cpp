#include "platform/sdl/SdlDraw.h"

#include <algorithm>
#include <cmath>

namespace eng {

SDL_Rect Letterbox(int outputW, int outputH, int logicalW, int logicalH) {
  if (outputW <= 0 || outputH <= 0 || logicalW <= 0 || logicalH <= 0) return {0, 0, std::max(outputW, 0), std::max(outputH, 0)};
  const double s = std::min(static_cast<double>(outputW) / logicalW, static_cast<double>(outputH) / logicalH);
  const int w = std::min(outputW, static_cast<int>(std::lround(logicalW * s)));
  const int h = std::min(outputH, static_cast<int>(std::lround(logicalH * s)));
  return {(outputW - w) / 2, (outputH - h) / 2, w, h};
}

namespace {
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// A raster this close to the wanted size is drawn at its own size: a copy without scaling is
// several times cheaper in software, and 2 % of a sprite is not visible in play.
bool CloseEnough(int raster, float wanted) {
  return std::fabs(static_cast<float>(raster) - wanted) <= std::max(2.0f, 0.025f * static_cast<float>(raster));
}
}  // namespace

SceneDrawer::SceneDrawer(SDL_Renderer* renderer, const std::string& assetsDir, bool software, Uint32 targetFormat,
                         const FontSet* fonts)
    : renderer_(renderer), software_(software), sprites_(renderer, assetsDir, targetFormat, software) {
  if (fonts) texts_ = std::make_unique<TextCache>(renderer, *fonts);
}

void SceneDrawer::Forget() {
  sprites_.Clear();
  if (texts_) texts_->Clear();
}

void SceneDrawer::Blit(const std::string& name, float cx, float cy, float w, float h, float angle, bool flipX,
                       bool flipY, Color color) {
  if (!(w >= 0.5f && h >= 0.5f) || color.a <= 0.002f) return;
  const bool rotated = std::fabs(angle) > 0.01f;
  const float reach = rotated ? 0.5f * std::sqrt(w * w + h * h) : 0;
  const float hx = rotated ? reach : w * 0.5f, hy = rotated ? reach : h * 0.5f;
  if (cx + hx < static_cast<float>(clip_.x) || cx - hx > static_cast<float>(clip_.x + clip_.w) ||
      cy + hy < static_cast<float>(clip_.y) || cy - hy > static_cast<float>(clip_.y + clip_.h))
    return;
  const int bw = SizeBucket(w, !software_), bh = SizeBucket(h, !software_);
  const SpriteTexture& t = sprites_.Get(name, bw, bh, software_ && flipX, software_ && flipY);
  if (!t.texture) return;
  const Uint8 alpha = Byte(color.a);
  SDL_SetTextureColorMod(t.texture, Byte(color.r), Byte(color.g), Byte(color.b));
  SDL_SetTextureAlphaMod(t.texture, alpha);
  if (t.opaque) SDL_SetTextureBlendMode(t.texture, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const int flip = software_ ? SDL_FLIP_NONE : (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  if (software_) {
    // Whole pixels, and the raster's own size when it is close: the unscaled copy path.
    const int dw = CloseEnough(t.w, w) && CloseEnough(t.h, h) ? t.w : static_cast<int>(std::lround(w));
    const int dh = CloseEnough(t.w, w) && CloseEnough(t.h, h) ? t.h : static_cast<int>(std::lround(h));
    const SDL_Rect d{static_cast<int>(std::lround(cx - static_cast<float>(dw) * 0.5f)),
                     static_cast<int>(std::lround(cy - static_cast<float>(dh) * 0.5f)), dw, dh};
    if (!rotated)
      SDL_RenderCopy(renderer_, t.texture, nullptr, &d);
    else
      SDL_RenderCopyEx(renderer_, t.texture, nullptr, &d, angle, nullptr, SDL_FLIP_NONE);
    return;
  }
  const SDL_FRect d{cx - w * 0.5f, cy - h * 0.5f, w, h};
  if (!rotated && flip == SDL_FLIP_NONE)
    SDL_RenderCopyF(renderer_, t.texture, nullptr, &d);
  else
    SDL_RenderCopyExF(renderer_, t.texture, nullptr, &d, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void SceneDrawer::FillRect(float x, float y, float w, float h, Color c) {
  const Uint8 a = Byte(c.a);
  if (a == 0 || w <= 0 || h <= 0) return;
  SDL_SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), a);
  const SDL_FRect r{std::round(x), std::round(y), std::round(w), std::round(h)};
  SDL_RenderFillRectF(renderer_, &r);
}

void SceneDrawer::DrawSprite(const SpriteRenderer& r, const View& v) {
  if (!r.sprite) return;
  const Transform& tr = r.gameObject->transform;
  const Vector2 ws = r.WorldSize();
  const Vector3 sc = tr.lossyScale();
  // Signed sizes: a negative scale mirrors like a flip, both about the pivot.
  float sw = ws.x * sc.x, sh = ws.y * sc.y;
  if (r.flipX) sw = -sw;
  if (r.flipY) sh = -sh;
  const float lx = (0.5f - r.sprite->pivot.x) * sw, ly = (0.5f - r.sprite->pivot.y) * sh;
  const float deg = tr.rotation();
  const float rad = deg * DEG2RAD, c = std::cos(rad), s = std::sin(rad);
  const Vector3 p = tr.position();
  const float wx = p.x + lx * c - ly * s, wy = p.y + lx * s + ly * c;
  // The world turns counter-clockwise with y up; SDL turns clockwise with y down: same look, opposite sign.
  Blit(r.sprite->name, v.Px(wx), v.Py(wy), std::fabs(sw) * v.k, std::fabs(sh) * v.k, -deg, sw < 0, sh < 0, r.color);
}

void SceneDrawer::DrawStrip(const MeshRenderer& m, const View& v) {
  const Material& mat = m.material;
  if (!mat.mainTexture) return;
  const Transform& tr = m.gameObject->transform;
  const Vector3 sc = tr.lossyScale(), p = tr.position();
  const float qw = std::fabs(m.size.x * sc.x) * v.k, qh = std::fabs(m.size.y * sc.y) * v.k;
  if (qw < 1 || qh < 1 || mat.color.a <= 0.002f) return;
  const float cx = v.Px(p.x), cy = v.Py(p.y);
  const int left = static_cast<int>(std::lround(cx - qw * 0.5f)), right = static_cast<int>(std::lround(cx + qw * 0.5f));
  const int top = static_cast<int>(std::lround(cy - qh * 0.5f)), bottom = static_cast<int>(std::lround(cy + qh * 0.5f));
  const int visL = std::max(left, clip_.x), visR = std::min(right, clip_.x + clip_.w);
  if (visL >= visR || bottom <= clip_.y || top >= clip_.y + clip_.h || bottom <= top) return;
  const float repeats = mat.mainTextureScale.x > 0 ? mat.mainTextureScale.x : 1;
  // The tile is rastered at whole pixels so that neighbouring copies meet without a seam.
  const int tw = std::max(1, static_cast<int>(std::lround(qw / repeats))), th = bottom - top;
  const SpriteTexture& t = sprites_.Get(mat.mainTexture->name, tw, th);
  if (!t.texture) return;
  const Uint8 alpha = Byte(mat.color.a);
  SDL_SetTextureColorMod(t.texture, Byte(mat.color.r), Byte(mat.color.g), Byte(mat.color.b));
  SDL_SetTextureAlphaMod(t.texture, alpha);
  if (t.opaque) SDL_SetTextureBlendMode(t.texture, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  // As with texture coordinates: the quad's left edge shows the texture at `offset` of its width,
  // so a growing offset slides the picture to the left.
  const float f = mat.mainTextureOffset.x - std::floor(mat.mainTextureOffset.x);
  int x = left - static_cast<int>(std::lround(f * static_cast<float>(tw)));
  if (x + tw <= visL) x += ((visL - x) / tw) * tw;
  const float sx = static_cast<float>(t.w) / static_cast<float>(tw);  // 1 unless the tile hit the size cap
  for (; x < visR; x += tw) {
    const int a = std::max(x, visL), b = std::min(x + tw, visR);
    if (b <= a) continue;
    const SDL_Rect src{static_cast<int>(static_cast<float>(a - x) * sx), 0,
                       std::max(1, static_cast<int>(static_cast<float>(b - a) * sx)), t.h};
    const SDL_Rect dst{a, top, b - a, th};
    SDL_RenderCopy(renderer_, t.texture, &src, &dst);
  }
}

void SceneDrawer::DrawParticles(const ParticleSystem& ps, const View& v) {
  const auto& parts = ps.particles();
  const int n = std::min<int>(ps.aliveCount(), static_cast<int>(parts.size()));
  const float aspect = ps.sprite && ps.sprite->height > 0 ? ps.sprite->width / ps.sprite->height : 1;
  for (int i = 0; i < n; ++i) {
    const ParticleSystem::Particle& q = parts[i];
    const float t = q.lifetime > 0 ? std::clamp(q.age / q.lifetime, 0.0f, 1.0f) : 1;
    const float size = (ps.startSize + (ps.endSize - ps.startSize) * t) * v.k;
    const Color c = Lerp(ps.startColor, ps.endColor, t);
    const float x = v.Px(q.position.x), y = v.Py(q.position.y);
    if (ps.sprite)
      Blit(ps.sprite->name, x, y, size * aspect, size, -q.rotation, false, false, c);
    else
      FillRect(x - size * 0.5f, y - size * 0.5f, size, size, c);
  }
}

void SceneDrawer::DrawUI(const Scene& scene, const UIDrawItem& item) {
  (void)scene;
  GameObject* o = item.object;
  const Image* img = o->GetComponent<Image>();
  const Text* txt = o->GetComponent<Text>();
  if (!img && !txt) return;
  const float refH = item.canvas ? item.canvas->referenceHeight : 1080.0f;
  const float upx = static_cast<float>(clip_.h) / refH;  // output pixels per canvas unit
  const Rect& r = item.rect;
  float x = static_cast<float>(clip_.x) + r.x * upx, y = static_cast<float>(clip_.y) + (refH - r.y - r.h) * upx;
  float w = r.w * upx, h = r.h * upx;
  if (img) {
    Color c = img->color;
    c.a *= item.alpha;
    if (const Button* b = o->GetComponent<Button>(); b && b->pressed) {
      // Held under a finger: a touch darker and smaller, as if pushed in.
      c.r *= 0.8f, c.g *= 0.8f, c.b *= 0.8f;
      x += w * 0.02f, y += h * 0.02f, w *= 0.96f, h *= 0.96f;
    }
    if (img->sprite) {
      float dw = w, dh = h;
      if (img->preserveAspect && img->sprite->height > 0 && h > 0) {
        const float ar = img->sprite->width / img->sprite->height;
        if (w / h > ar)
          dw = h * ar;
        else
          dh = w / ar;
      }
      Blit(img->sprite->name, x + w * 0.5f, y + h * 0.5f, dw, dh, -item.rotation, false, false, c);
    } else {
      FillRect(x, y, w, h, c);
    }
  }
  if (txt && texts_ && !txt->text.empty()) {
    const float a = txt->color.a * item.alpha;
    const int px = static_cast<int>(std::lround(txt->fontSize * item.scale.y * upx));
    if (a <= 0.002f || px < 1) return;
    const TextTexture* tt = texts_->Get(o->id(), txt->text, px, txt->font, txt->color, txt->shadow, txt->alignment);
    if (!tt) return;
    const float gw = static_cast<float>(tt->glyphW), gh = static_cast<float>(tt->glyphH);
    const float gx = txt->alignment == TextAlign::Left    ? x
                     : txt->alignment == TextAlign::Right ? x + w - gw
                                                          : x + (w - gw) * 0.5f;
    const float gy = y + (h - gh) * 0.5f;
    const SDL_Rect d{static_cast<int>(std::lround(gx)) - tt->glyphX, static_cast<int>(std::lround(gy)) - tt->glyphY,
                     tt->w, tt->h};
    SDL_SetTextureAlphaMod(tt->texture, Byte(a));
    if (std::fabs(item.rotation) > 0.01f)
      SDL_RenderCopyEx(renderer_, tt->texture, nullptr, &d, -item.rotation, nullptr, SDL_FLIP_NONE);
    else
      SDL_RenderCopy(renderer_, tt->texture, nullptr, &d);
  }
}

void SceneDrawer::Draw(const Scene& scene, SDL_Rect viewport) {
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);  // the letterbox bars
  if (viewport.w <= 0 || viewport.h <= 0) return;
  clip_ = viewport;
  SDL_RenderSetClipRect(renderer_, &clip_);

  View v;
  v.vp = viewport;
  v.k = static_cast<float>(viewport.h) / (2.0f * std::max(scene.camera.orthographicSize, 1e-4f));
  v.left = scene.LeftEdge();
  v.top = scene.TopEdge();
  scene.BuildWorldDrawList(world_);
  for (const WorldDrawItem& it : world_) {
    if (it.particles) {
      DrawParticles(*it.particles, v);
    } else if (const auto* s = dynamic_cast<const SpriteRenderer*>(it.renderer)) {
      DrawSprite(*s, v);
    } else if (const auto* m = dynamic_cast<const MeshRenderer*>(it.renderer)) {
      DrawStrip(*m, v);
    }
  }
  scene.BuildUIDrawList(ui_);
  for (const UIDrawItem& it : ui_) DrawUI(scene, it);

  SDL_RenderSetClipRect(renderer_, nullptr);
  sprites_.EndFrame();
  if (texts_) texts_->EndFrame();
}

}  // namespace eng
