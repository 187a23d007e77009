/* svg2png: rasterise an SVG the same way the game does (SDL2_image's nanosvg)
 * and save it as PNG, so art can be previewed outside the game.
 *
 *   gcc scripts/svg2png/svg2png.c $(pkg-config --cflags --libs sdl2 SDL2_image) -o /tmp/svg2png
 *   /tmp/svg2png in.svg out.png [width height]
 *
 * Without a size the SVG's own width/height are used (read from the file).
 */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int read_attr(const char* path, const char* name) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  char buf[4096];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* svg = strstr(buf, "<svg");
  if (!svg) return 0;
  char key[32];
  snprintf(key, sizeof key, " %s=\"", name);
  char* p = strstr(svg, key);
  return p ? atoi(p + strlen(key)) : 0;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: %s in.svg out.png [width height]\n", argv[0]);
    return 2;
  }
  int w = argc == 5 ? atoi(argv[3]) : read_attr(argv[1], "width");
  int h = argc == 5 ? atoi(argv[4]) : read_attr(argv[1], "height");
  if (SDL_Init(0) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  if (!(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
    fprintf(stderr, "IMG_Init: %s\n", IMG_GetError());
    return 1;
  }
  SDL_RWops* rw = SDL_RWFromFile(argv[1], "rb");
  if (!rw) {
    fprintf(stderr, "open %s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s) {
    fprintf(stderr, "load %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  if (IMG_SavePNG(s, argv[2]) != 0) {
    fprintf(stderr, "save %s: %s\n", argv[2], IMG_GetError());
    return 1;
  }
  SDL_FreeSurface(s);
  IMG_Quit();
  SDL_Quit();
  return 0;
}
