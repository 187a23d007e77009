#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/sdl/SdlAudio.h"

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
