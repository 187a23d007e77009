#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/sdl/SdlAudio.h"
#include "synth/Synth.h"

using namespace eng;

namespace {

std::vector<int16_t> Tone(float seconds) {
  const size_t frames = static_cast<size_t>(seconds * SdlAudio::SAMPLE_RATE);
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(i * 0.06));
  return pcm;
}

TEST(SdlAudio, VoicesPlayAndStopOnTheDummyDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  const std::vector<int16_t> pcm = Tone(2);
  audio.RegisterClip("engine", pcm.data(), pcm.size() / 2);
  const AudioClip engine{"engine", 2}, unknown{"unknown", 1};
  std::vector<int> voices;
  for (int i = 0; i < 40; ++i) voices.push_back(audio.NewVoice());  // more than the first channels
  audio.Play(voices[0], engine, true, 0.5f);
  audio.Play(voices[39], engine, false, 1);
  audio.Play(voices[1], unknown, false, 1);
  EXPECT_TRUE(audio.IsPlaying(voices[0]));
  EXPECT_TRUE(audio.IsPlaying(voices[39]));
  EXPECT_FALSE(audio.IsPlaying(voices[1])) << "an unregistered clip plays nothing";
  audio.Stop(voices[0]);
  EXPECT_FALSE(audio.IsPlaying(voices[0]));
  EXPECT_TRUE(audio.IsPlaying(voices[39])) << "voices are separate";
  audio.SetPaused(true);
  audio.Play(voices[0], engine, false, 1);
  audio.SetPaused(false);
  EXPECT_TRUE(audio.IsPlaying(voices[0]));
}

TEST(SdlAudio, ALoopAskedForBeforeItsClipArrivesStartsWhenItDoes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  audio.ExpectClips(true);
  int warnings = 0;
  audio.onLog = [&](const std::string&) { ++warnings; };
  const int theme = audio.NewVoice(), shot = audio.NewVoice(), stopped = audio.NewVoice();
  audio.Play(theme, AudioClip{"theme", 20}, true, 1);
  audio.Play(stopped, AudioClip{"theme", 20}, true, 1);
  audio.Stop(stopped);
  audio.Play(shot, AudioClip{"shot", 0.1f}, false, 1);
  EXPECT_TRUE(audio.IsPlaying(theme)) << "the loop counts as playing while it waits";
  EXPECT_FALSE(audio.IsPlaying(shot)) << "a late effect is dropped, not delayed";
  const std::vector<int16_t> pcm = Tone(1);
  audio.RegisterClip("theme", pcm.data(), pcm.size() / 2);
  EXPECT_TRUE(audio.IsPlaying(theme));
  EXPECT_FALSE(audio.IsPlaying(stopped)) << "a loop stopped while it waited stays stopped";
  EXPECT_EQ(warnings, 0);
}

// A stream of `frames` frames whose left sample is its frame number and right its negative, with
// a lap start of `lap` frames that reads 1000 + frame; `ready` frames rendered so far.
std::shared_ptr<synth::PcmStream> Counting(size_t frames, size_t lap, size_t ready) {
  auto s = std::make_shared<synth::PcmStream>();
  s->frames = frames;
  for (size_t i = 0; i < frames; ++i) {
    s->samples.push_back(static_cast<int16_t>(i));
    s->samples.push_back(static_cast<int16_t>(-static_cast<int>(i)));
  }
  for (size_t i = 0; i < lap; ++i) {
    s->lapStart.push_back(static_cast<int16_t>(1000 + i));
    s->lapStart.push_back(static_cast<int16_t>(1000 + i));
  }
  s->ready = ready;
  return s;
}

std::vector<int> Left(MusicMixer& m, size_t frames) {
  std::vector<int16_t> out(2 * frames, 0);
  m.Mix(out.data(), frames);
  std::vector<int> left;
  for (size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
  return left;
}

TEST(MusicMixer, PlaysWhatIsReadyWaitsForTheRestAndLapsOverTheLapStart) {
  MusicMixer m;
  auto s = Counting(6, 2, 3);
  m.Play(7, s, true, 1.0f);
  EXPECT_EQ(m.Lead(*s), 3u);
  EXPECT_EQ(Left(m, 5), (std::vector<int>{0, 1, 2, 0, 0})) << "waits, silent, where the render has not got";
  EXPECT_EQ(m.Lead(*s), 0u);
  EXPECT_TRUE(m.Playing(7));
  s->ready = 6;  // complete: the lap start is there too
  EXPECT_EQ(m.Lead(*s), SIZE_MAX);
  EXPECT_EQ(Left(m, 8), (std::vector<int>{3, 4, 5, 1000, 1001, 2, 3, 4})) << "from the second lap on";
  m.SetPaused(true);
  EXPECT_EQ(Left(m, 2), (std::vector<int>{0, 0}));
  m.SetPaused(false);
  EXPECT_EQ(Left(m, 3), (std::vector<int>{5, 1000, 1001}));
  m.Stop(7);
  EXPECT_FALSE(m.Playing(7));
  EXPECT_EQ(s.use_count(), 1) << "a stopped voice lets its music go";
  EXPECT_EQ(Left(m, 2), (std::vector<int>{0, 0}));
}

TEST(MusicMixer, VoicesAddUpAtTheirVolumesAndAOneShotEnds) {
  MusicMixer m;
  auto a = Counting(4, 0, 4), b = Counting(3, 0, 3);
  for (int16_t& x : a->samples) x = static_cast<int16_t>(x * 100);
  m.Play(1, a, true, 0.5f);
  m.Play(2, b, false, 1.0f);
  std::vector<int16_t> out = {7, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  m.Mix(out.data(), 5);
  EXPECT_EQ(out, (std::vector<int16_t>{7, 7, 51, -51, 102, -102, 150, -150, 0, 0}));
  EXPECT_FALSE(m.Playing(2));
  EXPECT_TRUE(m.Playing(1));
  auto loud = Counting(1, 0, 1);
  loud->samples = {30000, -30000};
  m.Play(3, loud, true, 1.0f);
  m.Play(4, loud, true, 1.0f);
  out.assign(2, 0);
  m.Stop(1);
  m.Mix(out.data(), 1);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768})) << "clipped, not wrapped";
}

TEST(SdlAudio, SynthesisesEffectsOnceAndOnlyTheMusicInPlay) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  int warnings = 0;
  audio.onLog = [&](const std::string& line) {
    ++warnings;
    ADD_FAILURE() << line;
  };
  const std::vector<std::string> names = {"menuTheme", "click", "mapTheme", "chopGoingLoop"};
  audio.SynthesiseFrom(RS_ASSETS_DIR, names);
  const int menu = audio.NewVoice(), map = audio.NewVoice(), rotor = audio.NewVoice(), click = audio.NewVoice();
  audio.Play(menu, AudioClip{"menuTheme", 60}, true, 0.9f);
  audio.Play(rotor, AudioClip{"chopGoingLoop", 1}, true, 0.7f);
  audio.Play(click, AudioClip{"click", 0.05f}, false, 1);  // too early: silent, no warning
  EXPECT_TRUE(audio.IsPlaying(menu));
  EXPECT_EQ(audio.MusicBytes(), 0u);
  ASSERT_TRUE(audio.Synthesise(0));  // one slice at least
  EXPECT_TRUE(audio.IsPlaying(menu));
  EXPECT_GT(audio.MusicBytes(), 0u) << "the theme asked for is being rendered";
  int slices = 0;
  while (audio.Synthesise(0)) ++slices;
  EXPECT_GT(slices, 100) << "the work comes in slices";
  EXPECT_EQ(audio.ClipsLeft(), 0u);
  EXPECT_TRUE(audio.HasClip("click"));
  EXPECT_TRUE(audio.HasClip("chopGoingLoop"));
  EXPECT_FALSE(audio.HasClip("menuTheme")) << "music is streamed, not a mixer chunk";
  EXPECT_TRUE(audio.IsPlaying(rotor)) << "a looping effect asked for early starts when it is ready";
  const size_t oneTheme = audio.MusicBytes();
  EXPECT_GT(oneTheme, 60u * 44100 * 4) << "a theme of a minute or more";

  audio.Stop(menu);
  audio.Play(map, AudioClip{"mapTheme", 60}, true, 0.9f);
  audio.Synthesise(0);
  EXPECT_TRUE(audio.IsPlaying(map));
  EXPECT_FALSE(audio.IsPlaying(menu));
  while (audio.Synthesise(0)) {
  }
  EXPECT_LE(audio.MusicBytes(), oneTheme * 3 / 2) << "the stopped theme was let go";
  audio.Play(map, AudioClip{"mapTheme", 60}, true, 0.9f);  // again while it plays: from the start, no new render
  EXPECT_FALSE(audio.Synthesise(0));
  audio.Stop(map);
  audio.Synthesise(0);
  EXPECT_EQ(audio.MusicBytes(), 0u);
  EXPECT_EQ(warnings, 0);
}

TEST(SdlAudioDeathTest, NoDeviceIsSilentNotACrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, audio never started
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        SdlAudio audio;
        int warnings = 0;
        audio.onLog = [&](const std::string&) { ++warnings; };
        const bool opened = audio.Open();
        const std::vector<int16_t> pcm = Tone(0.1f);
        audio.RegisterClip("shot", pcm.data(), pcm.size() / 2);
        const int v = audio.NewVoice();
        audio.Play(v, AudioClip{"shot", 0.1f}, false, 1);
        audio.Play(v, AudioClip{"shot", 0.1f}, false, 1);
        audio.SetPaused(true);
        const bool playing = audio.IsPlaying(v);
        audio.Stop(v);
        std::exit(!opened && !playing && warnings == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
