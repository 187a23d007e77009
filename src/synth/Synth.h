#pragma once
// Rotorstrike's own little synthesiser: every sound of the game is rendered at start-up
// from a text recipe in assets/sound/<name>.txt (format described in assets/sound/README.md).
// Nothing here keeps global mutable state, so rendering can run on a worker thread or the main one.

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct Pcm {
  int sampleRate = 44100;
  int channels = 2;
  std::vector<int16_t> samples;  // interleaved
  bool loop = false;
  float Seconds() const;
};

// Names of every clip the game needs, in the bank's order.
const std::vector<std::string>& ClipNames();

// Path of a clip's recipe: <assetsDir>/sound/<name>.txt (or <assetsDir>/<name>.txt when assetsDir
// already is the sound folder).
std::string RecipePath(const std::string& name, const std::string& assetsDir);

// Renders one clip from its recipe. Deterministic: the same recipe gives the same samples bit for bit.
// On a missing or broken recipe returns false and an error naming the file and line.
bool Render(const std::string& name, const std::string& assetsDir, Pcm& out, std::string& error);

// Same, from recipe text already in memory; fileLabel is used in error messages.
bool RenderText(const std::string& text, const std::string& fileLabel, Pcm& out, std::string& error);

// Hash of a recipe's text (plus the synth's own version), stable across runs: a cache key for rendered audio.
uint64_t RecipeHash(const std::string& name, const std::string& assetsDir);

bool WriteWav(const Pcm& pcm, const std::string& path, std::string& error);

}  // namespace synth
