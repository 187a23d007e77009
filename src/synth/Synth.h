#pragma once
// Rotorstrike's own little synthesiser: every sound of the game is rendered from a text recipe in
// assets/sound/<name>.txt (format described in assets/sound/README.md). Nothing here keeps global
// mutable state, and no render needs a thread: ClipRender does its work a slice at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace synth {

struct Pcm {
  int sampleRate = 44100;
  int channels = 2;
  std::vector<int16_t> samples;  // interleaved
  bool loop = false;
  float Seconds() const;
};

// Leaves new elements uninitialised: a theme's buffer is written by the render before anything
// reads it, and filling megabytes with zeros first would only cost a frame.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using SampleBuffer = std::vector<int16_t, UninitializedAllocator<int16_t>>;

// Music as it is being rendered: a ring of `capacity` frames (the whole clip when it is rendered
// whole) that never moves. The renderer publishes how many frames it has written, the player how
// many it has taken; a player may read frames [played, written) at index frame % capacity, and
// the renderer never writes more than `capacity` frames ahead of `played`.
struct PcmStream {
  int sampleRate = 44100;
  int channels = 2;
  bool loop = false;
  size_t frames = 0;               // one lap (or the whole one-shot)
  size_t capacity = 0;             // frames the ring holds
  SampleBuffer samples;            // interleaved stereo, capacity frames
  std::atomic<size_t> written{0};  // frames rendered since the start, laps included
  std::atomic<size_t> played{0};   // frames the player has taken
};

// Names of every clip the game needs, in the bank's order.
const std::vector<std::string>& ClipNames();

// Path of a clip's recipe: <assetsDir>/sound/<name>.txt (or <assetsDir>/<name>.txt when assetsDir
// already is the sound folder).
std::string RecipePath(const std::string& name, const std::string& assetsDir);

// One clip rendered in slices: Begin, then Render(n) as often as there is time, until Done. Any
// slicing gives the same samples bit for bit. Music is written straight into Stream(), so it can
// play from its first slice (and a loop can be streamed for ever, see RenderAhead); an effect is
// scaled to its peak, so it is whole only when Done.
class ClipRender {
 public:
  ClipRender();
  ~ClipRender();
  ClipRender(ClipRender&&) noexcept;
  ClipRender& operator=(ClipRender&&) noexcept;

  // Reads and plans the clip. On a missing or broken recipe returns false and an error naming the
  // file and line.
  bool Begin(const std::string& name, const std::string& assetsDir, std::string& error);
  // Same, from recipe text already in memory; fileLabel is used in error messages.
  bool BeginText(const std::string& text, const std::string& fileLabel, std::string& error);

  // Music only, before the first Render: render into a ring of `ringFrames` frames, never
  // further ahead of the player (PcmStream::played) than that, instead of holding the whole clip:
  // a loop for ever (a loop rendered whole is its steady lap, the one heard from the second on),
  // a one-shot to its end, silent tail included. Nothing can be taken from such a render.
  bool RenderAhead(size_t ringFrames);

  // Renders up to `frames` more frames; returns how many it rendered (0 once done, or while the
  // ring is full).
  size_t Render(size_t frames);
  bool Done() const;
  bool Music() const;
  bool Loop() const;
  size_t Frames() const;  // frames to render in all (an effect's silent tail is trimmed after)
  // Music only (null for effects): the clip as it is being rendered. Its buffer is allocated by
  // the first Render, so a plan that is never rendered costs no memory.
  std::shared_ptr<PcmStream> Stream() const;
  // The finished clip, once Done; false with an error when it renders silence.
  bool Take(Pcm& out, std::string& error);
  // What the render holds besides its output (voices being rendered and reused), now and at most.
  size_t ScratchBytes() const;
  size_t PeakScratchBytes() const;
  // Music: the loudest moment of the mix at its `level` before the master (0 dB is the mix that
  // lands on `peak`).
  float MixPeakDb() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Renders one clip whole. Deterministic: the same recipe gives the same samples bit for bit.
bool Render(const std::string& name, const std::string& assetsDir, Pcm& out, std::string& error);

// Same, from recipe text already in memory; fileLabel is used in error messages.
bool RenderText(const std::string& text, const std::string& fileLabel, Pcm& out, std::string& error);

// Hash of a recipe's text (plus the synth's own version), stable across runs: a cache key for rendered audio.
uint64_t RecipeHash(const std::string& name, const std::string& assetsDir);

bool WriteWav(const Pcm& pcm, const std::string& path, std::string& error);

}  // namespace synth
