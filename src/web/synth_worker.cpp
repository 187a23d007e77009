// The sound synthesiser on a worker of its own (a second, small WebAssembly module, driven by
// web/synth-worker.js): the page hands it a recipe and gets the samples back, so that rendering
// an effect never holds up a frame of the game, and it streams the music loops while they
// play, a chunk at a time as the page asks for more.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "synth/Synth.h"

namespace {
synth::Pcm last;  // the clip handed out last, kept until the next one

// The rendered music waits in a ring no longer than one answer: everything in it is handed
// over at once, so the ring is empty again for the next request.
constexpr size_t STREAM_RING_FRAMES = 44100;
struct Stream {
  synth::ClipRender render;
  size_t sent = 0;  // frames handed over
};
std::unordered_map<int, Stream> streams;
std::vector<int16_t> chunk;  // the answer handed out last

std::string Label(const std::string& name) {
  return "assets/sound/" + name + ".txt";
}
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* rs_synth_alloc(int size) {
  return std::malloc(static_cast<size_t>(size > 0 ? size : 1));
}

EMSCRIPTEN_KEEPALIVE void rs_synth_free(void* p) {
  std::free(p);
}

// In: "<clip name>\n<recipe text>". Out: the clip as interleaved 16-bit stereo at 44100 Hz and
// its number of samples in *count, valid until the next call; 0 samples when the recipe is
// broken (the reason goes to the console), and -1 for a music loop, which is streamed instead.
EMSCRIPTEN_KEEPALIVE const int16_t* rs_synth_render(const char* data, int size, int* count) {
  const std::string message(data, static_cast<size_t>(size > 0 ? size : 0));
  const size_t newline = message.find('\n');
  const std::string name = message.substr(0, newline);
  const std::string text = newline == std::string::npos ? "" : message.substr(newline + 1);
  last = synth::Pcm();
  std::string error;
  synth::ClipRender plan;
  if (plan.BeginText(text, Label(name), error) && plan.Music() && plan.Loop()) {
    *count = -1;
    return nullptr;
  }
  if (!synth::RenderText(text, Label(name), last, error)) {
    std::fprintf(stderr, "sound: %s\n", error.c_str());
    last.samples.clear();
  }
  *count = static_cast<int>(last.samples.size());
  return last.samples.data();
}

// In: "<stream id>\n<clip name>\n<recipe text>" of a music loop. 0 when it cannot be streamed
// (the reason goes to the console).
EMSCRIPTEN_KEEPALIVE int rs_synth_stream_begin(const char* data, int size) {
  const std::string message(data, static_cast<size_t>(size > 0 ? size : 0));
  const size_t a = message.find('\n');
  const size_t b = a == std::string::npos ? a : message.find('\n', a + 1);
  if (b == std::string::npos) return 0;
  const int id = std::atoi(message.substr(0, a).c_str());
  const std::string name = message.substr(a + 1, b - a - 1);
  Stream s;
  std::string error;
  if (!s.render.BeginText(message.substr(b + 1), Label(name), error)) {
    std::fprintf(stderr, "sound: %s\n", error.c_str());
    return 0;
  }
  if (!s.render.RenderAhead(STREAM_RING_FRAMES)) {
    std::fprintf(stderr, "sound: %s is not a music loop\n", name.c_str());
    return 0;
  }
  streams[id] = std::move(s);
  return 1;
}

// Up to `frames` more frames of stream `id` as interleaved 16-bit stereo, their number of
// samples in *count; valid until the next call. None for a stream that is not there.
EMSCRIPTEN_KEEPALIVE const int16_t* rs_synth_stream_next(int id, int frames, int* count) {
  chunk.clear();
  auto it = streams.find(id);
  if (it != streams.end() && frames > 0) {
    Stream& s = it->second;
    const size_t want = std::min(static_cast<size_t>(frames), STREAM_RING_FRAMES);
    while (chunk.size() / 2 < want) {
      if (s.render.Render(want - chunk.size() / 2) == 0) break;
      synth::PcmStream& ring = *s.render.Stream();
      const size_t written = ring.written.load();
      for (size_t f = s.sent; f < written;) {
        const size_t at = f % ring.capacity;
        const size_t n = std::min(written - f, ring.capacity - at);
        chunk.insert(chunk.end(), &ring.samples[2 * at], &ring.samples[2 * (at + n)]);
        f += n;
      }
      s.sent = written;
      ring.played.store(written);  // handed over: the ring may be written again
    }
  }
  *count = static_cast<int>(chunk.size());
  return chunk.data();
}

EMSCRIPTEN_KEEPALIVE void rs_synth_stream_end(int id) {
  streams.erase(id);
}

}  // extern "C"
