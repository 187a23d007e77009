// The sound bank is synthesised at start-up; these tests guard the recipes in assets/sound and the
// synth that renders them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "synth/Synth.h"

namespace {

// Renders the bank's clips and checks their length, loudness, loop seam and repeatability, then
// feeds small inline recipes to the synth to pin down pitch, timing, slicing, streaming, error
// text and WAV output. The measuring helpers read interleaved stereo: frame i sits at samples 2i
// and 2i+1. Bank tests read recipes under RS_ASSETS_DIR; recipe tests pass text directly or write
// it into a TempDir. A sliced render runs Begin, Render until it returns 0, then Take. A streamed
// one calls RenderAhead before Stream, and the test plays the listener by moving the played
// counter on.
const std::set<std::string> THEMES = {"menuTheme", "mapTheme", "gameplayTheme"};
// Checked both ways: a clip listed here must come out with its loop flag set, and a clip not
// listed must come out without it.
const std::set<std::string> LOOPS = {"menuTheme", "mapTheme", "gameplayTheme", "chopGoingLoop"};
// Heard constantly, so they stay soft on purpose.
const std::set<std::string> FREQUENT = {"shootHitEnemy", "playerShoot"};
// These get their own length limits of 2 to 4 s; for loudness they are judged like the ordinary
// effects.
const std::set<std::string> JINGLES = {"victory", "missionFailed"};

// Decibels relative to 16-bit full scale: 16384 gives about -6 dB. The floor of 1e-9 keeps log10
// away from zero, so silence gives about -270 dB instead of minus infinity.
double Db(double amplitude) {
  return 20.0 * std::log10(std::max(amplitude, 1e-9) / 32768.0);
}

int Peak(const synth::Pcm& p) {
  int peak = 0;
  // Widened to int first, because the absolute value of -32768 does not fit in 16 bits.
  for (int16_t s : p.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Both channels go into one mean. The divisor is at least 1, so an empty clip gives 0 and not a
// division by zero.
double Rms(const synth::Pcm& p) {
  double sum = 0.0;
  for (int16_t s : p.samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / std::max<size_t>(1, p.samples.size()));
}

// Jump across the loop point against the sample-to-sample steps just around it (a click stands out
// from its neighbourhood; a busy drum hit right at the downbeat does not), worst channel.
double SeamRatio(const synth::Pcm& p) {
  const long frames = static_cast<long>(p.samples.size() / 2);
  // Looks at up to 256 frames on either side of the seam. A shorter clip uses just under half its
  // length, so the two sides do not overlap.
  const long window = std::min<long>(256, frames / 2 - 1);
  double worst = 0.0;
  for (int c = 0; c < 2; ++c) {
    // Adding the frame count before the modulo lets negative positions wrap: at(-1) is the last
    // frame, the one heard just before frame 0 when the clip loops. The clip must hold at least
    // one frame.
    auto at = [&](long i) { return static_cast<double>(p.samples[2 * ((i + frames) % frames) + c]); };
    double sum = 0.0;
    for (long i = -window + 1; i <= window; ++i) {
      // The step into frame 0 is the jump under test, so it is left out; otherwise a click would
      // raise the yardstick it is measured by.
      if (i != 0) sum += std::fabs(at(i) - at(i - 1));
    }
    // The loop covers 2 * window steps less the skipped one, 511 for a full window. The lower
    // bound of 1 keeps a nearly silent seam from turning a rounding step into a huge ratio. A jump
    // of 300 among steps averaging 100 gives 3.
    const double typical = std::max(1.0, sum / (2.0 * window - 1.0));
    worst = std::max(worst, std::fabs(at(0) - at(-1)) / typical);
  }
  return worst;
}

// Frequency of a mostly single-pitched clip from its upward zero crossings (left channel).
double Frequency(const synth::Pcm& p) {
  int crossings = 0;
  const size_t frames = p.samples.size() / 2;
  for (size_t i = 1; i < frames; ++i) {
    // A plain tone rises through zero once per cycle, so 441 crossings in one second mean 441 Hz.
    // Zero counts as the upper side, so a sample resting exactly on it is not counted twice.
    if (p.samples[2 * (i - 1)] < 0 && p.samples[2 * i] >= 0) ++crossings;
  }
  return crossings / p.Seconds();
}

// A scratch assets folder with the "sound" subfolder that recipes are read from, deleted together
// with the object.
class TempDir {
 public:
  TempDir() {
    // The object's address keeps apart the folders of objects that are alive at the same time.
    path_ = std::filesystem::temp_directory_path() /
            ("rs_synth_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" + std::to_string(std::rand()));
    std::filesystem::create_directories(path_ / "sound");
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code reports a failed delete there instead of throwing; an
    // exception leaving a destructor would end the program.
    std::filesystem::remove_all(path_, ec);
  }
  // Replaces an earlier recipe of the same name, which the hash test and the broken recipes rely
  // on. Returns the full file path, so a test can compare it with the one in an error message.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = (path_ / "sound" / (name + ".txt")).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the synth opens the file.
    std::ofstream(file) << text;
    return file;
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// ---- the game's bank --------------------------------------------------------------------------

class BankClip : public ::testing::TestWithParam<std::string> {};

TEST_P(BankClip, RendersSensiblyAndDeterministically) {
  const std::string& name = GetParam();
  synth::Pcm pcm;
  std::string error;
  ASSERT_TRUE(synth::Render(name, RS_ASSETS_DIR, pcm, error)) << error;
  EXPECT_EQ(pcm.sampleRate, 44100);
  EXPECT_EQ(pcm.channels, 2);
  // An assertion and not an expectation, because the helpers below read samples in left and right
  // pairs.
  ASSERT_EQ(pcm.samples.size() % 2, 0u);
  EXPECT_EQ(pcm.loop, LOOPS.count(name) == 1);

  const float seconds = pcm.Seconds();
  if (THEMES.count(name)) {
    // Long enough not to grate when it loops for a whole mission; short enough to hold whole.
    EXPECT_GE(seconds, 60.0f);
    EXPECT_LE(seconds, 80.0f);
  } else if (name == "chopGoingLoop") {
    EXPECT_GE(seconds, 1.0f);
    EXPECT_LE(seconds, 2.0f);
  } else if (JINGLES.count(name)) {
    EXPECT_GE(seconds, 2.0f);
    EXPECT_LE(seconds, 4.0f);
  } else {
    EXPECT_GE(seconds, 0.03f);
    EXPECT_LE(seconds, 3.0f);
  }

  // Peaks fall into three bands: themes between -15 and -13 dB, ordinary effects from -14 up to
  // -0.5, and the frequent ones below -10. A peak of -14 dB is a sample value of about 6540.
  const double peakDb = Db(Peak(pcm));
  EXPECT_LT(peakDb, -0.5) << "too close to clipping";
  EXPECT_GT(Db(Rms(pcm)), -40.0) << "practically silent";
  if (THEMES.count(name)) {
    EXPECT_NEAR(peakDb, -14.0, 1.0);
  } else if (!FREQUENT.count(name)) {
    EXPECT_GT(peakDb, -14.0) << "effects must stand out over the music";
  } else {
    EXPECT_LT(peakDb, -10.0) << "a constant effect must stay soft";
  }

  // Again in uneven slices, as the game renders while it plays: the same samples, and little
  // working memory beside them (the music's voices are not all kept for the whole song).
  synth::ClipRender job;
  ASSERT_TRUE(job.Begin(name, RS_ASSETS_DIR, error)) << error;
  // Render returns the number of frames it made and 0 when nothing is left, so the empty body
  // drives the job to its end.
  while (job.Render(777) > 0) {
  }
  // The limit is 2 MiB. A 60 s stereo theme takes over 10 MB as finished samples, so scratch
  // memory that grew with the song would break it.
  EXPECT_LT(job.PeakScratchBytes(), 2u << 20);
  synth::Pcm again;
  ASSERT_TRUE(job.Take(again, error)) << error;
  EXPECT_TRUE(pcm.samples == again.samples) << "two renders of one recipe differ";

  // A clip played once never has its last frame followed by its first, so the seam matters for
  // loops alone.
  if (pcm.loop) {
    EXPECT_LT(SeamRatio(pcm), 4.0) << "click at the loop seam";
  }
}

// Makes one test per clip and names it after the clip. Test names must be unique and made of
// letters, digits and underscores, so clip names have to be too.
INSTANTIATE_TEST_SUITE_P(Synth, BankClip, ::testing::ValuesIn(synth::ClipNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(SynthBank, HasEveryClipOnceWithARecipeAndDistinctHashes) {
  const auto& names = synth::ClipNames();
  // Adding or removing a clip means changing this number as well.
  EXPECT_EQ(names.size(), 24u);
  std::set<std::string> unique(names.begin(), names.end());
  // The set drops duplicates, so equal sizes prove that no name is listed twice. The hashes below
  // are compared in the same way.
  EXPECT_EQ(unique.size(), names.size());
  std::set<uint64_t> hashes;
  for (const std::string& n : names) {
    EXPECT_TRUE(std::filesystem::exists(synth::RecipePath(n, RS_ASSETS_DIR))) << n;
    const uint64_t h = synth::RecipeHash(n, RS_ASSETS_DIR);
    // Hashing the same recipe again must give the same value; a hash that varied between calls
    // could not identify a recipe.
    EXPECT_EQ(h, synth::RecipeHash(n, RS_ASSETS_DIR));
    hashes.insert(h);
  }
  EXPECT_EQ(hashes.size(), names.size());
}

// Loudness of 100-ms windows (mono, dBFS): the clip's first one, and the music's at a percentile.
double WindowDb(const synth::Pcm& p, size_t from) {
  // 4410 frames are 0.1 s at 44100 Hz; a shorter clip is measured over what it has. `from` must
  // not lie past the end, or the unsigned subtraction wraps to a huge count.
  const size_t frames = p.samples.size() / 2, n = std::min<size_t>(4410, frames - from);
  double sum = 0.0;
  for (size_t i = from; i < from + n; ++i) {
    const double m = (p.samples[2 * i] + p.samples[2 * i + 1]) / 2.0;
    sum += m * m;
  }
  return Db(std::sqrt(sum / std::max<size_t>(1, n)));
}

double MusicWindowDb(const synth::Pcm& p, double percentile) {
  std::vector<double> windows;
  // Windows start every 441 frames, 10 ms apart, and so overlap by nine tenths. Partial windows at
  // the end are left out, so the clip must last at least 0.1 s for the lookup below to have an
  // entry.
  for (size_t at = 0; at + 4410 <= p.samples.size() / 2; at += 441) windows.push_back(WindowDb(p, at));
  std::sort(windows.begin(), windows.end());
  // The position is rounded down: among 1001 sorted windows, 0.5 picks index 500.
  return windows[static_cast<size_t>(percentile * (windows.size() - 1))];
}

TEST(SynthBank, WhatMustBeHeardInFlightStandsOutOverTheGameplayTheme) {
  synth::Pcm theme;
  std::string error;
  ASSERT_TRUE(synth::Render("gameplayTheme", RS_ASSETS_DIR, theme, error)) << error;
  const double loud = MusicWindowDb(theme, 0.95), median = MusicWindowDb(theme, 0.5);
  struct Case {
    const char* clip;
    double overLoud;  // dB above the theme's loud moments (its 95th percentile)
  };
  const Case CASES[] = {
      {"takeDamage", 10.0},   {"lowHealth", 10.0},          {"enemySmallExplode", 10.0},
      {"explodeTower", 12.0}, {"enemyMediumExplode", 12.0}, {"playerExplode", 12.0},
  };
  for (const Case& c : CASES) {
    synth::Pcm pcm;
    ASSERT_TRUE(synth::Render(c.clip, RS_ASSETS_DIR, pcm, error)) << error;
    // The first 100 ms are compared, since an effect has to be noticed as it starts and not
    // somewhere in its tail.
    EXPECT_GT(WindowDb(pcm, 0), loud + c.overLoud) << c.clip << " is lost under the music";
  }
  // Heard many times a second: over the theme's quiet moments, under its loud ones.
  for (const char* clip : {"shootHitEnemy", "playerShoot"}) {
    synth::Pcm pcm;
    ASSERT_TRUE(synth::Render(clip, RS_ASSETS_DIR, pcm, error)) << error;
    // The floor lies 4 dB under the theme's median. With a median of -24 dB and loud moments at
    // -20, a clip may start anywhere between -28 and -20.
    EXPECT_GT(WindowDb(pcm, 0), median - 4.0) << clip;
    EXPECT_LT(WindowDb(pcm, 0), loud) << clip;
  }
}

// ---- the synth on small recipes ---------------------------------------------------------------

TEST(SynthRecipe, HashFollowsTheRecipeText) {
  TempDir dir;
  dir.Write("tone", "effect\nlayer\nfreq 440\nenv perc 0 0.1\n");
  const uint64_t before = synth::RecipeHash("tone", dir.Path());
  dir.Write("tone", "effect\nlayer\nfreq 441\nenv perc 0 0.1\n");
  // Name and folder are unchanged, so the one altered digit is all that can make the hashes
  // differ.
  EXPECT_NE(before, synth::RecipeHash("tone", dir.Path()));
}

TEST(SynthRecipe, PitchOfNotesTranspositionAndRepeats) {
  struct Case {
    const char* what;
    const char* text;
    double hz;
  };
  // A semitone multiplies the pitch by 2^(1/12). Twelve of them turn 220 into 440 Hz; F#5 lies
  // nine above A4, 440 * 2^(9/12) = 739.99, and C4 nine below it, 261.63. At tempo 60 a row of
  // four steps lasts one second, and full sustain keeps the tone countable to its end.
  const Case CASES[] = {
      {"absolute freq", "effect\nlayer\nwave sine\nfreq 441\ndur 1\nenv adsr 0.01 0 1 0.01\n", 441.0},
      {"effect notes shift by semitones", "effect\nlayer\nfreq 220\ndur 1\nnotes 12 every 0\nenv adsr 0.01 0 1 0.01\n",
       440.0},
      {"music note A4", "music\ntempo 60\ninstrument t\nenv adsr 0.01 0 1 0.01\npattern p\nt A4 - - -\nsong p\n",
       440.0},
      {"music sharp and octave",
       "music\ntempo 60\ninstrument t\nenv adsr 0.01 0 1 0.01\npattern p\nt F#5 - - -\nsong p\n", 739.99},
      {"song transposes", "music\ntempo 60\ninstrument t\nenv adsr 0.01 0 1 0.01\npattern p\nt A3 - - -\nsong p^12\n",
       440.0},
      {"x plays the instrument's note",
       "music\ntempo 60\ninstrument t\nnote C4\nenv adsr 0.01 0 1 0.01\npattern p\nt x - - -\nsong p\n", 261.63},
  };
  for (const Case& c : CASES) {
    synth::Pcm pcm;
    std::string error;
    ASSERT_TRUE(synth::RenderText(c.text, c.what, pcm, error)) << c.what << ": " << error;
    // Two percent leaves room for counting whole crossings, yet is well under the 6 percent
    // between neighbouring semitones, so a note off by one fails.
    EXPECT_NEAR(Frequency(pcm), c.hz, c.hz * 0.02) << c.what;
  }
}

TEST(SynthRecipe, SongLengthFollowsPatternsRepeatsAndTempo) {
  // 120 BPM, 4 steps a beat: a step is 0.125 s. Shorter rows repeat to fill their pattern.
  const char* TEXT =
      "music\ntempo 120\nloop on\ninstrument k\nfreq 100\nenv perc 0 0.05\n"
      "pattern a\nk x . . .\nk x . x . x . x .\npattern b\nk x\nsong a*2 b+a\n";
  synth::Pcm pcm;
  std::string error;
  ASSERT_TRUE(synth::RenderText(TEXT, "len", pcm, error)) << error;
  EXPECT_TRUE(pcm.loop);
  // Three patterns of eight steps: a twice, then b and a sounding together, which counts once.
  // That makes 3 s, or 132300 frames. The size is exact because a loop has no tail added after its
  // last step.
  EXPECT_EQ(pcm.samples.size() / 2, static_cast<size_t>(3 * 8 * 0.125 * 44100));
}

TEST(SynthRecipe, LoopSeamIsContinuousWhenNotesRingPastTheEnd) {
  // Both hold a note across the loop point: without folding the tail back in, the seam jumps.
  const char* CASES[] = {
      "music\ntempo 120\nloop on\ninstrument pad\nwave saw\nfilter lowpass 800\nenv adsr 0.01 0.1 0.8 1.5\n"
      "pattern p\npad . . . . . . . C4\nsong p\n",
      "effect\nloop on\nlength 0.5\nlayer\nwave triangle\nfreq 200\nstart 0.3\ndur 0.3\nenv adsr 0.01 0 1 0.3\n",
  };
  for (const char* text : CASES) {
    synth::Pcm pcm;
    std::string error;
    ASSERT_TRUE(synth::RenderText(text, "seam", pcm, error)) << error;
    EXPECT_LT(SeamRatio(pcm), 4.0) << text;
  }
}

TEST(SynthRender, AnySlicingGivesTheSameSamples) {
  const char* CASES[] = {
      // music with a held note ringing past the loop's end, an echo and a repeated drum
      "music\ntempo 150\nloop on\nsaturate 1.2\nlevel -3\ninstrument k\nfreq 90 -> 40 0.1\nenv perc 0 0.2\n"
      "instrument pad\nwave saw\ndetune 9\nfilter lowpass 900 -> 2000 0.3\nenv adsr 0.05 0.2 0.6 0.8\necho 0.21 0.4\n"
      "pattern p\nk X . x . X . x .\npad C3 - - - E3 - - G3\nsong p p^3\n",
      // an effect of repeated notes and noise
      "effect\nlayer\nwave noise\nfilter bandpass 1200 q 2\nenv perc 0.001 0.3\nlayer\nwave square\nfreq 300\n"
      "repeat 4 0.07 gain -2 pitch 3\nenv perc 0.001 0.1\n",
  };
  for (const char* text : CASES) {
    synth::Pcm whole;
    std::string error;
    ASSERT_TRUE(synth::RenderText(text, "whole", whole, error)) << error;
    // One frame at a time puts a slice boundary at each sample, so whatever the filters, envelopes
    // and echo carry over must survive between calls. 5000 covers large slices.
    for (size_t slice : {size_t{1}, size_t{333}, size_t{5000}}) {
      synth::ClipRender job;
      ASSERT_TRUE(job.BeginText(text, "sliced", error)) << error;
      size_t frames = 0, n = 0;
      while ((n = job.Render(slice)) > 0) {
        EXPECT_LE(n, slice);
        frames += n;
      }
      EXPECT_TRUE(job.Done());
      // The slices must add up to the announced length, so that no frame is dropped or counted
      // twice.
      EXPECT_EQ(frames, job.Frames());
      synth::Pcm sliced;
      ASSERT_TRUE(job.Take(sliced, error)) << error;
      EXPECT_TRUE(sliced.samples == whole.samples) << "slices of " << slice << " in " << text;
    }
  }
}

TEST(SynthRender, ALoopStreamsForEverThroughASmallRing) {
  // A pad ringing 1.5 s past the end of a 2-s loop.
  const char* TEXT =
      "music\ntempo 120\nloop on\ninstrument pad\nwave triangle\nenv adsr 0.01 0.1 0.8 1.5\n"
      "pattern p\npad C4 - - - . . . . . . . . . . . G4\nsong p\n";
  synth::Pcm lap;  // rendered whole: the lap as it sounds from the second on
  std::string error;
  ASSERT_TRUE(synth::RenderText(TEXT, "whole", lap, error)) << error;
  // Sixteen steps of 0.125 s make 2 s, or 88200 frames of two samples.
  ASSERT_EQ(lap.samples.size(), 2u * 88200);
  EXPECT_LT(SeamRatio(lap), 4.0);

  synth::ClipRender job;
  ASSERT_TRUE(job.BeginText(TEXT, "stream", error)) << error;
  // Turns the job into a stream over a ring of 5000 frames. It comes after BeginText and before
  // the first Render.
  ASSERT_TRUE(job.RenderAhead(5000));
  std::shared_ptr<synth::PcmStream> stream = job.Stream();
  ASSERT_TRUE(stream);
  EXPECT_TRUE(stream->loop);
  EXPECT_EQ(stream->frames, 88200u);
  std::vector<int16_t> heard;  // what a player takes, 3000 frames at a time
  // Three laps are 264600 frames. 3000 does not divide a lap, so the blocks also run across the
  // loop point and across the end of the ring.
  while (heard.size() < 2 * 3 * 88200) {
    // Here 0 means that the ring is full, not that the clip is finished; a loop has no finish.
    while (job.Render(1024) > 0) {
    }
    // Both counters run on from the start of the stream and do not wrap with the ring. Their
    // difference is the number of frames waiting to be played.
    const size_t written = stream->written.load(), played = stream->played.load();
    ASSERT_LE(written, played + 5000) << "never further ahead than the ring";
    ASSERT_GE(written, played + 3000) << "a full ring when the player comes";
    for (size_t f = played; f < played + 3000; ++f) {
      // The remainder turns a running frame number into a slot: frame 6000 lies in slot 1000, at
      // samples 2000 and 2001.
      heard.push_back(stream->samples[2 * (f % 5000)]);
      heard.push_back(stream->samples[2 * (f % 5000) + 1]);
    }
    // Frees the slots just read. Without this the next Render would find no room and the check for
    // 3000 waiting frames would fail.
    stream->played = played + 3000;
  }
  EXPECT_FALSE(job.Done());
  EXPECT_EQ(stream->samples.size(), 2u * 5000) << "the whole of what is held";
  // The first lap starts in silence; the second and third start with the G4 still ringing and
  // sound exactly as the lap rendered whole.
  EXPECT_EQ(heard[0], 0);
  EXPECT_NE(lap.samples[0], 0);
  // Lap n starts 2 * 88200 * n samples in. The first lap is left out because nothing is ringing
  // into it yet.
  for (int n = 1; n <= 2; ++n)
    EXPECT_TRUE(std::equal(lap.samples.begin(), lap.samples.end(), heard.begin() + 2 * 88200 * n)) << "lap " << n + 1;
  synth::Pcm none;
  EXPECT_FALSE(job.Take(none, error)) << "a streamed loop has no end";
}

// A jingle played once (victory, failure) needs no more than a ring either: the player hears the
// very samples of the clip rendered whole, then its silent tail, and the render ends.
TEST(SynthRender, AOneShotPieceStreamsToItsEndThroughASmallRing) {
  const char* TEXT =
      "music\ntempo 120\ninstrument bell\nwave sine\nenv perc 0.001 0.6\necho 0.1 0.3\n"
      "pattern p\nbell C5 . E5 . G5 . . .\nsong p\n";
  synth::Pcm whole;
  std::string error;
  ASSERT_TRUE(synth::RenderText(TEXT, "whole", whole, error)) << error;
  synth::ClipRender job;
  ASSERT_TRUE(job.BeginText(TEXT, "stream", error)) << error;
  ASSERT_TRUE(job.RenderAhead(4000));
  std::shared_ptr<synth::PcmStream> stream = job.Stream();
  EXPECT_FALSE(stream->loop);
  ASSERT_GE(stream->frames, whole.samples.size() / 2) << "the tail is played out, silent";
  std::vector<int16_t> heard;
  // Runs until the job is done and not until Render returns 0, which also happens when the ring is
  // merely full.
  while (!job.Done()) {
    while (job.Render(1024) > 0) {
    }
    const size_t written = stream->written.load(), played = stream->played.load();
    ASSERT_LE(written, played + 4000) << "never further ahead than the ring";
    for (size_t f = played; f < written; ++f) {
      heard.push_back(stream->samples[2 * (f % 4000)]);
      heard.push_back(stream->samples[2 * (f % 4000) + 1]);
    }
    // This listener takes whatever is there, so the ring is empty after each pass. If the counter
    // stood still, the ring would stay full and the loop would not end.
    stream->played = written;
  }
  EXPECT_EQ(heard.size(), 2 * stream->frames);
  EXPECT_EQ(stream->samples.size(), 2u * 4000) << "the whole of what is held";
  EXPECT_TRUE(std::equal(whole.samples.begin(), whole.samples.end(), heard.begin()));
  // Streaming may announce more frames than the whole render keeps. The extra ones may stray from
  // zero by at most 4, about -78 dB.
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<long>(whole.samples.size()), heard.end(), [](int16_t x) {
    return std::abs(x) <= 4;
  })) << "past the clip's last sound only silence";
  synth::Pcm none;
  EXPECT_FALSE(job.Take(none, error)) << "what was played is not kept";
}

TEST(SynthRecipe, SectionsAndLevel) {
  const std::string HEAD =
      "music\ntempo 120\nloop on\ninstrument k\nfreq 100\nenv perc 0 0.05\n"
      "pattern a\nk x . . .\npattern b\nk x x . x\n";
  struct Case {
    const char* what;
    std::string sections, song;
  };
  // Each of these spells the song "a a b a^2 b a a b a^2 b".
  const Case CASES[] = {
      {"plain", "", "song a a b a^2 b a a b a^2 b\n"},
      {"a section twice", "section verse a*2 b a^2 b\n", "song verse*2\n"},
      {"sections extended and mixed with patterns", "section v a a\nsection v b\n", "song v a^2 b v a^2 b\n"},
  };
  synth::Pcm expected;
  std::string error;
  for (const Case& c : CASES) {
    synth::Pcm pcm;
    const std::string text = HEAD + c.sections + c.song;
    ASSERT_TRUE(synth::RenderText(text, c.what, pcm, error)) << c.what << ": " << error;
    // The plain spelling comes first and becomes the reference for the others, so it must stay at
    // the top of the table.
    if (expected.samples.empty())
      expected = pcm;
    else
      EXPECT_TRUE(pcm.samples == expected.samples) << c.what;
  }
  // `level` scales the mix before the master: 6 dB down, half the amplitude (no saturation).
  synth::Pcm quiet;
  ASSERT_TRUE(synth::RenderText(HEAD + "level -6.0206\nsong a b\n", "level", quiet, error)) << error;
  synth::Pcm full;
  ASSERT_TRUE(synth::RenderText(HEAD + "song a b\n", "level", full, error)) << error;
  // -6.0206 dB is a factor of 10^(-6.0206 / 20) = 0.5. The tolerance of 2 covers rounding to whole
  // sample values.
  EXPECT_NEAR(Peak(quiet), Peak(full) / 2.0, 2.0);
}

TEST(SynthRecipe, BrokenRecipesNameFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case CASES[] = {
      {"", 1, "must start with"},
      {"tone\n", 1, "starts with 'effect' or 'music'"},
      {"effect\n\nlayer\nwave sinx\n", 4, "unknown wave 'sinx'"},
      {"effect\nlayer\nfreq abc\n", 3, "expects a number"},
      {"effect\nlayer\nfreq 0\n", 3, "above 0"},
      {"effect\nwave sine\n", 2, "must follow a 'layer'"},
      {"effect\nlayer\nfilter notch 300\n", 3, "unknown filter"},
      {"effect\nlayer\nenv adsr 0 0 2 0\n", 3, "sustain"},
      {"effect\nloop on\nlayer\n", 3, "needs a 'length'"},
      {"effect\nlayer\nbogus 1\n", 3, "unknown layer setting 'bogus'"},
      {"effect\nlayer\nnotes 0 4 7\n", 3, "every"},
      {"music\ntempo 120\ninstrument a\npattern p\na C4 H4 .\nsong p\n", 5, "'H4' is not a step"},
      {"music\ninstrument a\npattern p\nb C4\nsong p\n", 4, "unknown instrument 'b'"},
      {"music\ninstrument a\npattern p\na C4 .\na C4 . .\nsong p\n", 4, "does not divide"},
      {"music\ninstrument a\npattern p\na C4\n# the song\nsong p q\n", 6, "unknown pattern 'q'"},
      {"music\ninstrument a\npattern p\na C4\nsong p^x\n", 5, "bad transpose"},
      {"music\ninstrument a\npattern p\na C4\n", 4, "needs a 'song'"},
      {"effect\ntempo 100\n", 2, "belongs in a 'music' recipe"},
      {"effect\nlevel -3\n", 2, "belongs in a 'music' recipe"},
      {"music\ninstrument a\npattern p\na C4\nsection s p q\nsong s\n", 5, "unknown pattern 'q'"},
      {"music\ninstrument a\npattern p\na C4\nsection p p\nsong p\n", 5, "both a pattern and a section"},
      {"music\ninstrument a\npattern p\na C4\nsection s p\nsection t s\nsong t\n", 6, "not of sections"},
      {"music\ninstrument a\npattern p\na C4\nsection s p\nsong s+p\n", 6, "cannot be combined"},
      {"music\ntempo 60\ninstrument a\npattern p\na C4 - - -\nsong p*64 p*64 p*64\n", 6, "longer than 180 s"},
  };
  TempDir dir;
  for (const Case& c : CASES) {
    const std::string file = dir.Write("broken", c.text);
    synth::Pcm pcm;
    std::string error;
    EXPECT_FALSE(synth::Render("broken", dir.Path(), pcm, error)) << c.text;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix such as the file path followed by ":4: ".
    EXPECT_EQ(error.rfind(file + ":" + std::to_string(c.line) + ": ", 0), 0u) << "got: " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << "got: " << error;
  }
  synth::Pcm pcm;
  std::string error;
  EXPECT_FALSE(synth::Render("nothingHere", dir.Path(), pcm, error));
  // With no file there is no line to point at, so the message is checked for the file name alone.
  EXPECT_NE(error.find("nothingHere.txt"), std::string::npos) << error;
  EXPECT_FALSE(synth::Render("../escape", dir.Path(), pcm, error));
}

TEST(SynthWav, HeaderAndDataAreLittleEndianPcm) {
  synth::Pcm pcm;
  pcm.sampleRate = 22050;
  pcm.channels = 2;
  // The values show up byte order and sign: 256 would read back as 1 with its bytes swapped, and
  // -1 needs both bytes at 255.
  pcm.samples = {0, 1, -1, 32767, -32767, 256};
  TempDir dir;
  const std::string path = dir.Path() + "/t.wav";
  std::string error;
  ASSERT_TRUE(synth::WriteWav(pcm, path, error)) << error;
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses keep the compiler from reading this as a function declaration. Binary
  // mode above stops line-end translation from changing the bytes.
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(b.size(), 44u + 12u);
  // The top byte is made unsigned before the shift, because 128 or more shifted by 24 would not
  // fit in a signed int.
  auto u32 = [&](size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  };
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own field and the tag before it: 56 bytes in the file less 8 is
  // 48.
  EXPECT_EQ(u32(4), 36u + 12u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u);
  EXPECT_EQ(u16(22), 2u);
  EXPECT_EQ(u32(24), 22050u);
  // Bytes per second: 22050 frames of two channels with two bytes each, 88200.
  EXPECT_EQ(u32(28), 22050u * 4u);
  EXPECT_EQ(u16(32), 4u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(40), 12u);
  for (size_t i = 0; i < pcm.samples.size(); ++i) {
    // The cast back to 16 bits restores the sign, turning 65535 into -1.
    EXPECT_EQ(static_cast<int16_t>(u16(44 + 2 * i)), pcm.samples[i]) << i;
  }
  EXPECT_FALSE(synth::WriteWav(pcm, dir.Path() + "/no/such/dir/t.wav", error));
  EXPECT_NE(error.find("t.wav"), std::string::npos);
}

}  // namespace
