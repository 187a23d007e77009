/* svg2png: rasterise an SVG with SDL2_image (nanosvg) for scenery previews.
 * usage: svg2png in.svg out.png width height */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>

/* Exits with 2 when arguments are missing and with 1 when a step fails. */
int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s in.svg out.png width height\n", argv[0]);
    return 2;
  }
  int w = atoi(argv[3]), h = atoi(argv[4]);
  /* No subsystem is started: the work needs only surfaces in memory, so no display is required. */
  if (SDL_Init(0) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);
  SDL_RWops* rw = SDL_RWFromFile(argv[1], "rb");
  if (!rw) {
    fprintf(stderr, "open %s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  /* The loader leaves the stream open, so it is closed here, before the check, to cover a failed
     load too. */
  SDL_RWclose(rw);
  if (!s) {
    fprintf(stderr, "load %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  if (IMG_SavePNG(s, argv[2]) != 0) {
    fprintf(stderr, "save: %s\n", IMG_GetError());
    return 1;
  }
  SDL_FreeSurface(s);
  IMG_Quit();
  SDL_Quit();
  return 0;
}
