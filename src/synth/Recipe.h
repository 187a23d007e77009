#pragma once
// Parsed form of a sound recipe (see assets/sound/README.md). Internal to the synth.

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

enum class Wave { SINE, SQUARE, SAW, TRIANGLE, NOISE };
enum class FilterType { LOWPASS, HIGHPASS, BANDPASS, LOWPASS1, HIGHPASS1 };

// A value that glides from `from` to `to` over `time` seconds, then stays at `to`.
struct Sweep {
  float from = 0.0f;
  float to = 0.0f;
  float time = 0.0f;
  bool exponential = true;
};

struct FilterDef {
  FilterType type = FilterType::LOWPASS;
  Sweep cutoff;
  float q = 0.707f;
};

struct EnvDef {
  bool perc = false;  // perc: linear attack, then exponential decay reaching -60 dB after `decay`
  float attack = 0.002f;
  float decay = 0.1f;
  float sustain = 1.0f;
  float release = 0.05f;
};

struct LayerDef {
  Wave wave = Wave::SINE;
  float duty = 0.5f;
  bool hasFreq = false;  // absolute frequency; otherwise the note's pitch (music) or 440 Hz
  Sweep freq;
  float bendSemis = 0.0f;  // start this many semitones off and slide to the pitch
  float bendTime = 0.0f;
  EnvDef env;
  std::vector<FilterDef> filters;
  float drive = 0.0f;
  int crush = 0;
  float gainDb = 0.0f;
  float pan = 0.0f;
  float vibratoRate = 0.0f;
  float vibratoSemis = 0.0f;
  float tremoloRate = 0.0f;
  float tremoloDepth = 0.0f;
  float detuneCents = 0.0f;
  float echoTime = 0.0f;
  float echoFeedback = 0.0f;
  // Effects only: when and how often the layer sounds.
  float start = 0.0f;
  float dur = 0.1f;
  int repeatCount = 1;
  float repeatEvery = 0.0f;
  float repeatGainDb = 0.0f;
  float repeatSemis = 0.0f;
  std::vector<float> notes;  // semitone offsets played one after another
  float notesEvery = 0.0f;
};

struct InstrumentDef {
  std::string name;
  std::vector<LayerDef> layers;
  int defaultNote = 69;  // what 'x' plays
};

struct NoteEvent {
  int instrument = 0;
  int step = 0;
  int lengthSteps = 1;
  int midi = 69;
  float velocity = 0.8f;
};

struct PatternDef {
  std::string name;
  int length = 0;
  std::vector<NoteEvent> events;
};

struct SongPart {
  int pattern = 0;
  int transpose = 0;
};

struct SongEntry {
  std::vector<SongPart> parts;  // played together
};

struct Recipe {
  bool music = false;
  float peakDb = -1.0f;
  bool loop = false;
  float length = 0.0f;
  uint32_t seed = 1;
  float saturate = 0.0f;
  float levelDb = 0.0f;  // music: gain of the whole mix before the master saturation
  float tempo = 120.0f;
  int stepsPerBeat = 4;
  float swing = 0.0f;
  std::vector<LayerDef> layers;            // effects
  std::vector<InstrumentDef> instruments;  // music
  std::vector<PatternDef> patterns;
  std::vector<SongEntry> song;
};

bool ParseRecipe(const std::string& text, const std::string& fileLabel, Recipe& out, std::string& error);

}  // namespace synth
