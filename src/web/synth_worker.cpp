// The sound synthesiser on a worker of its own (a second, small WebAssembly module, driven by
// web/synth-worker.js): the page hands it a recipe and gets the samples back, so that rendering
// a clip — up to ~0.3 s for a music loop, four times that on a slow phone — never holds up a
// frame of the game.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "synth/Synth.h"

namespace {
synth::Pcm last;  // the clip handed out last, kept until the next one
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void* rs_synth_alloc(int size) {
  return std::malloc(static_cast<size_t>(size > 0 ? size : 1));
}

EMSCRIPTEN_KEEPALIVE void rs_synth_free(void* p) {
  std::free(p);
}

// In: "<clip name>\n<recipe text>". Out: the clip as interleaved 16-bit stereo at 44100 Hz and
// its number of samples in *count, valid until the next call; 0 samples when the recipe is
// broken (the reason goes to the console).
EMSCRIPTEN_KEEPALIVE const int16_t* rs_synth_render(const char* data, int size, int* count) {
  const std::string message(data, static_cast<size_t>(size > 0 ? size : 0));
  const size_t newline = message.find('\n');
  const std::string name = message.substr(0, newline);
  const std::string text = newline == std::string::npos ? "" : message.substr(newline + 1);
  last = synth::Pcm();
  std::string error;
  if (!synth::RenderText(text, "assets/sound/" + name + ".txt", last, error)) {
    std::fprintf(stderr, "sound: %s\n", error.c_str());
    last.samples.clear();
  }
  *count = static_cast<int>(last.samples.size());
  return last.samples.data();
}

}  // extern "C"
