#pragma once
// One sounding voice: a layer played once at a pitch for a gate time, rendered to mono floats.

#include <cstdint>
#include <vector>

#include "synth/Recipe.h"

namespace synth {

constexpr int SAMPLE_RATE = 44100;

struct VoiceParams {
  float noteFreq = 440.0f;  // used when the layer has no absolute 'freq'
  float pitchRatio = 1.0f;  // scales the whole pitch (effects' notes and repeats)
  float gate = 0.1f;        // seconds the key is held (ADSR sustains until then)
  uint32_t seed = 1;        // noise seed
};

void RenderVoice(const LayerDef& layer, const VoiceParams& params, std::vector<float>& out);

float MidiToFreq(int midi);

// Cheap tanh-like curve, exactly +-1 from |x| >= 3.
inline float SoftClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

}  // namespace synth
