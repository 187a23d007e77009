#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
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
  const std::vector<int16_t> shorter = Tone(1);
  audio.RegisterClip("engine", shorter.data(), shorter.size() / 2);
  EXPECT_FALSE(audio.IsPlaying(voices[39])) << "a clip registered anew halts what played the old samples";
  audio.Play(voices[39], engine, false, 1);
  EXPECT_TRUE(audio.IsPlaying(voices[39]));
  EXPECT_EQ(audio.EffectBytes(), shorter.size()) << "a centred clip is kept mono: half the bytes";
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

// A ring of `capacity` frames holding a loop whose frame f reads f on the left and -f on the
// right; `written` frames rendered so far.
std::shared_ptr<synth::PcmStream> Counting(size_t capacity, size_t written, bool loop = true) {
  auto s = std::make_shared<synth::PcmStream>();
  s->loop = loop;
  s->frames = loop ? 1000 : written;
  s->capacity = capacity;
  s->samples.resize(2 * capacity);
  for (size_t f = 0; f < written; ++f) {
    s->samples[2 * (f % capacity)] = static_cast<int16_t>(f);
    s->samples[2 * (f % capacity) + 1] = static_cast<int16_t>(-static_cast<int>(f));
  }
  s->written = written;
  return s;
}

std::vector<int> Left(MusicMixer& m, size_t frames) {
  std::vector<int16_t> out(2 * frames, 0);
  m.Mix(out.data(), frames);
  std::vector<int> left;
  for (size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
  return left;
}

TEST(MusicMixer, PlaysWhatIsWrittenWaitsForTheRestAndTellsHowFarItGot) {
  MusicMixer m;
  auto s = Counting(4, 3);
  m.Play(7, s, 1.0f);
  EXPECT_EQ(Left(m, 5), (std::vector<int>{0, 1, 2, 0, 0})) << "waits, silent, where the render has not got";
  EXPECT_EQ(s->played.load(), 3u);
  EXPECT_TRUE(m.Playing(7));
  for (int16_t f = 3; f < 7; ++f) {  // the renderer writes on, round the ring
    s->samples[2 * (f % 4)] = f;
    s->samples[2 * (f % 4) + 1] = static_cast<int16_t>(-f);
  }
  s->written = 7;
  EXPECT_EQ(Left(m, 3), (std::vector<int>{3, 4, 5}));
  m.SetPaused(true);
  EXPECT_EQ(Left(m, 2), (std::vector<int>{0, 0}));
  m.SetPaused(false);
  EXPECT_EQ(Left(m, 2), (std::vector<int>{6, 0}));
  EXPECT_EQ(s->played.load(), 7u);
  m.Stop(7);
  EXPECT_FALSE(m.Playing(7));
  EXPECT_EQ(s.use_count(), 1) << "a stopped voice lets its music go";
  EXPECT_EQ(Left(m, 2), (std::vector<int>{0, 0}));
}

TEST(MusicMixer, VoicesAddUpAtTheirVolumesAndAOneShotEnds) {
  MusicMixer m;
  auto a = Counting(8, 8), b = Counting(3, 3, false);
  for (int16_t& x : a->samples) x = static_cast<int16_t>(x * 100);
  m.Play(1, a, 0.5f);
  m.Play(2, b, 1.0f);
  std::vector<int16_t> out = {7, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  m.Mix(out.data(), 5);
  EXPECT_EQ(out, (std::vector<int16_t>{7, 7, 51, -51, 102, -102, 150, -150, 200, -200}));
  EXPECT_FALSE(m.Playing(2));
  EXPECT_TRUE(m.Playing(1));
  auto loud = Counting(1, 1);
  loud->samples = {30000, -30000};
  m.Play(3, loud, 1.0f);
  m.Play(4, Counting(1, 1), 1.0f);
  m.Stop(1);
  m.Stop(4);
  m.Play(4, loud, 1.0f);
  out.assign(2, 0);
  m.Mix(out.data(), 1);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768})) << "clipped, not wrapped";
}

TEST(EffectClip, KeepsOneSideOnlyWhenBothAreTheSame) {
  struct Case {
    std::vector<int16_t> stereo;
    int channels;
    std::vector<int16_t> kept;
  };
  const Case cases[] = {
      {{5, 5, -7, -7, 0, 0}, 1, {5, -7, 0}},
      {{5, 5, -7, -6}, 2, {5, 5, -7, -6}},  // one sample apart is stereo
      {{1, 1, 2, 2, 3}, 1, {1, 2}},         // a half frame at the end is dropped
      {{}, 2, {}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> in = c.stereo;
    const EffectClip clip = EffectClip::FromStereo(std::move(in));
    EXPECT_EQ(clip.channels, c.channels);
    EXPECT_EQ(clip.pcm, c.kept);
    EXPECT_EQ(clip.frames, c.stereo.size() / 2);
  }
}

// The effects sum as SDL's mixing does: each sample scaled by the volume in 128ths (rounded
// toward zero), added in voice order onto what is there, each sum clipped.
TEST(EffectMixer, ScalesAddsAndClipsAsBeforeLoopsWithinABufferAndEnds) {
  EffectMixer m;
  m.EnsureChannels(3);
  EffectClip mono{{3, -3, 1000}, 1, 3};
  EffectClip stereo{{30000, -30000, 2, -2}, 2, 2};
  m.Play(0, &mono, true, 0.5f);     // 64/128
  m.Play(2, &stereo, false, 1.0f);  // clips against the music already in the buffer
  std::vector<int16_t> out = {10000, -10000, 0, 0, 0, 0, 0, 0, 0, 0};
  m.Mix(out.data(), 5);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 1, -3, 500, 500, 1, 1, -1, -1}));
  EXPECT_TRUE(m.Playing(0)) << "a loop plays on";
  EXPECT_FALSE(m.Playing(2)) << "a one-shot ends with its last frame";
  m.SetPaused(true);
  out.assign(2, 0);
  m.Mix(out.data(), 1);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(m.Playing(0)) << "paused is not stopped";
  m.SetPaused(false);
  m.Mix(out.data(), 1);
  EXPECT_EQ(out, (std::vector<int16_t>{500, 500})) << "a pause holds the place";
  m.StopClip(&mono);
  EXPECT_FALSE(m.Playing(0));
  m.Play(7, &mono, false, 1);  // no such channel
  EXPECT_FALSE(m.Playing(7));
}

TEST(SdlAudio, SynthesisesEffectsOnceAndStreamsOnlyTheMusicInPlay) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  audio.SetPaused(true);  // the dummy device would play on by itself: the test plays instead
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
  const size_t oneTheme = audio.MusicBytes();
  EXPECT_GT(oneTheme, 0u) << "the theme asked for is being rendered";
  int slices = 0;
  while (audio.Synthesise(0)) ++slices;
  EXPECT_GT(slices, 30) << "the work comes in slices";
  EXPECT_EQ(audio.ClipsLeft(), 0u);
  audio.Play(click, AudioClip{"click", 0.05f}, false, 1);
  EXPECT_TRUE(audio.IsPlaying(click)) << "an effect, once synthesised, plays at once";
  EXPECT_TRUE(audio.IsPlaying(rotor)) << "a looping effect asked for early starts when it is ready";
  EXPECT_LT(audio.MusicBytes(), 3u << 20) << "a few seconds of a theme are held, never all of it";

  audio.Stop(menu);
  audio.Play(map, AudioClip{"mapTheme", 60}, true, 0.9f);
  audio.Synthesise(0);
  EXPECT_TRUE(audio.IsPlaying(map));
  EXPECT_FALSE(audio.IsPlaying(menu));
  while (audio.Synthesise(0)) {
  }
  EXPECT_LT(audio.MusicBytes(), 3u << 20) << "the stopped theme was let go";
  audio.Stop(map);
  audio.Synthesise(0);
  EXPECT_EQ(audio.MusicBytes(), 0u);
  EXPECT_EQ(warnings, 0);
}

// The jingles played once (victory, failure) are music too: rendered while they play, through a
// ring, instead of being kept whole all game long for the one moment they are heard.
TEST(SdlAudio, MusicPlayedOnceIsStreamedNotKept) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  audio.SetPaused(true);
  audio.onLog = [](const std::string& line) { ADD_FAILURE() << line; };
  audio.SynthesiseFrom(RS_ASSETS_DIR, {"victory", "click"});
  while (audio.Synthesise(0)) {
  }
  EXPECT_EQ(audio.ClipsLeft(), 0u);
  EXPECT_LT(audio.EffectBytes(), 20000u) << "the click is kept, the jingle is not";
  EXPECT_EQ(audio.MusicBytes(), 0u);
  const int v = audio.NewVoice();
  audio.Play(v, AudioClip{"victory", 3.3f}, false, 1);
  EXPECT_TRUE(audio.IsPlaying(v)) << "it counts as playing from the moment it is asked for";
  audio.Synthesise(0);
  EXPECT_TRUE(audio.IsPlaying(v));
  EXPECT_GT(audio.MusicBytes(), 0u);
  while (audio.Synthesise(0)) {
  }
  EXPECT_LT(audio.MusicBytes(), 1u << 20) << "a few seconds are held, however long the piece";
  audio.Stop(v);
  audio.Synthesise(0);
  EXPECT_FALSE(audio.IsPlaying(v));
  EXPECT_EQ(audio.MusicBytes(), 0u);
}

// Planning a theme nobody plays yet (to learn that it is music) is a slice of its own: a
// frame's budget is checked after each, so a bank of themes never lands in one frame.
TEST(SdlAudio, EachThemeIsPlannedInASliceOfItsOwn) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  audio.SetPaused(true);
  audio.SynthesiseFrom(RS_ASSETS_DIR, {"mapTheme", "gameplayTheme"});
  EXPECT_EQ(audio.ClipsLeft(), 2u);
  EXPECT_TRUE(audio.Synthesise(0));
  EXPECT_EQ(audio.ClipsLeft(), 1u);
  EXPECT_TRUE(audio.Synthesise(0));
  EXPECT_EQ(audio.ClipsLeft(), 0u);
  EXPECT_FALSE(audio.Synthesise(0)) << "nothing is rendered for themes nobody plays";
  EXPECT_EQ(audio.MusicBytes(), 0u);
}

// On the desktop the synthesiser works on a thread of its own: the caller's Synthesise does none
// of it, what the worker has to say reaches the caller on the caller's thread, and voices are
// played and stopped meanwhile as ever.
TEST(SdlAudio, AsideTheWorkerSynthesisesWhileTheCallerOnlyAsks) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  audio.SetPaused(true);
  std::vector<std::string> lines;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  audio.onLog = [&](const std::string& line) {
    lines.push_back(line);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  };
  audio.SynthesiseFrom(RS_ASSETS_DIR, {"click", "no_such_sound", "menuTheme"});
  audio.SynthesiseAside(true);
  const int click = audio.NewVoice(), theme = audio.NewVoice();
  audio.Play(theme, AudioClip{"menuTheme", 60}, true, 0.9f);
  // One call starts the worker; then nothing here does any of the work, however long it takes.
  EXPECT_TRUE(audio.Synthesise(0));
  const auto waitFor = [&](auto done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    audio.Synthesise(0);  // passes on what the worker said
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return audio.ClipsLeft() == 0 && audio.MusicBytes() > 0; }));
  audio.Play(click, AudioClip{"click", 0.05f}, false, 1);
  EXPECT_TRUE(audio.IsPlaying(click)) << "synthesised aside, played here";
  EXPECT_TRUE(audio.IsPlaying(theme));
  ASSERT_EQ(lines.size(), 1u) << "the missing recipe is named once";
  EXPECT_NE(lines[0].find("no_such_sound"), std::string::npos);
  EXPECT_FALSE(elsewhere) << "told on the caller's thread";
  audio.Stop(theme);
  EXPECT_TRUE(waitFor([&] { return audio.MusicBytes() == 0; })) << "the stopped theme is let go";
  audio.Close();  // the worker ends with the device
  EXPECT_FALSE(audio.Synthesise(0));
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
