// The least a frame can cost in a window with no GPU: one plain opaque picture the size of the
// window copied onto the window's surface and presented, 60 times a second on a fixed schedule,
// as the game presents its frames. scripts/perf measures this program's CPU beside the game's,
// so that the game's figure while playing is read against the floor of drawing in software.
// It also counts the intervals between presents over 20 ms, as ROTORSTRIKE_FRAME_STATS does in
// the game: what this does not make on time is the machine's and the display's, not the game's.
//
//   PresentFloor [SECONDS [WIDTH HEIGHT]]     (default 10 s at 1920x1080; needs a display)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const int w = argc > 3 ? std::atoi(argv[2]) : 1920, h = argc > 3 ? std::atoi(argv[3]) : 1080;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a plain window surface, as the game has
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "PresentFloor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("PresentFloor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  SDL_Surface* picture = screen ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, screen->format->format) : nullptr;
  if (!picture) {
    std::fprintf(stderr, "PresentFloor: %s\n", SDL_GetError());
    return 1;
  }
  for (int y = 0; y < h; ++y) {  // a sky's gradient
    const SDL_Rect row{0, y, w, 1};
    SDL_FillRect(picture, &row, SDL_MapRGB(picture->format, 40, static_cast<Uint8>(100 + y * 100 / h), 220));
  }
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(1000000000 / 60);
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  int frames = 0, late = 0;
  double worstMs = 0;
  Clock::time_point shown{};
  for (auto next = Clock::now(); next < end; next += period) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) next = end;
    screen = SDL_GetWindowSurface(window);
    SDL_BlitSurface(picture, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window);
    const Clock::time_point now = Clock::now();
    if (frames > 0) {
      const double ms = std::chrono::duration<double, std::milli>(now - shown).count();
      late += ms > 20 ? 1 : 0;
      worstMs = std::max(worstMs, ms);
    }
    shown = now;
    ++frames;
    std::this_thread::sleep_until(next + period);
  }
  std::printf("PresentFloor: %d frames, intervals over 20 ms: %d, worst %.1f ms\n", frames, late, worstMs);
  SDL_FreeSurface(picture);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
