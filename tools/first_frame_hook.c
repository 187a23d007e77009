// Preloaded into a game under an X display (LD_PRELOAD), says when its first full frame reached
// the display: the first picture of at least FIRST_FRAME_MIN_W x FIRST_FRAME_MIN_H pixels put on
// a window, once the X server has taken it (XSync). The same for any program that draws through
// Xlib's image calls: SDL's software window surface and Mesa's software GL (llvmpipe's swap puts
// its back buffer through XShmPutImage or XPutImage), so a GL game and ours are timed alike.
//
//   FIRST_FRAME_OUT=FILE       where "first-frame <CLOCK_MONOTONIC ns> <w>x<h>" is written (required)
//   FIRST_FRAME_MIN_W/_MIN_H   the least size that counts as a full frame (default 1x1)
//   FIRST_FRAME_DUMP=FILE.ppm  the counted picture as a PPM, to look at what was timed
//
// Built and used by scripts/perf; no part of the game.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int told = 0;

static void Dump(XImage* image, int sx, int sy, unsigned w, unsigned h) {
  const char* path = getenv("FIRST_FRAME_DUMP");
  if (!path || !*path || image->bits_per_pixel != 32) return;
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%u %u\n255\n", w, h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, sx + (int)x, sy + (int)y);
      const unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      fwrite(rgb, 1, 3, f);
    }
  fclose(f);
}

static void Note(Display* d, XImage* image, int sx, int sy, unsigned w, unsigned h) {
  if (told) return;
  const char* mw = getenv("FIRST_FRAME_MIN_W");
  const char* mh = getenv("FIRST_FRAME_MIN_H");
  if (w < (unsigned)(mw ? atoi(mw) : 1) || h < (unsigned)(mh ? atoi(mh) : 1)) return;
  told = 1;
  XSync(d, False);  // on the display, not just queued
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* out = getenv("FIRST_FRAME_OUT");
  if (out && *out) {
    FILE* f = fopen(out, "w");
    if (f) {
      fprintf(f, "first-frame %lld %ux%u\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, w, h);
      fclose(f);
    }
  }
  Dump(image, sx, sy, w, h);
}

int XPutImage(Display* d, Drawable dr, GC gc, XImage* image, int sx, int sy, int dx, int dy, unsigned w, unsigned h) {
  static int (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "XPutImage");
  const int r = real(d, dr, gc, image, sx, sy, dx, dy, w, h);
  Note(d, image, sx, sy, w, h);
  return r;
}

Bool XShmPutImage(Display* d, Drawable dr, GC gc, XImage* image, int sx, int sy, int dx, int dy, unsigned w, unsigned h,
                  Bool sendEvent) {
  static Bool (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "XShmPutImage");
  const Bool r = real(d, dr, gc, image, sx, sy, dx, dy, w, h, sendEvent);
  Note(d, image, sx, sy, w, h);
  return r;
}
