// The test phone: a phone on the development proxy's relay that holds one
// of its buttons while it streams a WAV file's audio in real time, as the
// phone app streams its microphone, and lets go at the end. The desktop
// run starts it beside the program once the program registered with the
// relay.
//
//   runner_test_phone --relay ws://127.0.0.1:PORT --token TOKEN --wav FILE
//                     [--action ACTION] [--drop-after-ms MS]
//
// It waits (bounded) for the desktop's greeting ("connected"), announces
// its audio (audio_start, so that the press finds the phone's microphone
// live), presses the button, plays the file at 16 kHz and 3 s of faint
// noise after it (in which the recogniser ends the last turn), releases the
// button and ends its audio (audio_stop); then it reads the desktop's
// status frames until the dictation has gone on and off again. With
// --drop-after-ms the phone goes away that far into the audio: its
// connection ends with neither a release nor an audio_stop.
//
// Prints a line per step. Exit status 0 when the desktop greeted it and,
// unless it dropped, said dictating true and then false; 1 otherwise, with
// what failed; 2 for usage.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/tests/support/wav_pcm.h"
#include "devproxy/test_phone.h"

namespace {

using namespace std::chrono_literals;

// Hang guards, never a pace.
constexpr std::chrono::milliseconds kGreetingDeadline = 60s;
constexpr std::chrono::milliseconds kStatusDeadline = 180s;
constexpr int kTailSamples = 3 * 16000;

struct Options {
  std::string relay;
  std::string token;
  std::string wav;
  std::string action = "pressHold";
  std::optional<long> drop_after_ms;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const std::string value = argv[i + 1];
    if (arg == "--relay") {
      options.relay = value;
    } else if (arg == "--token") {
      options.token = value;
    } else if (arg == "--wav") {
      options.wav = value;
    } else if (arg == "--action") {
      options.action = value;
    } else if (arg == "--drop-after-ms") {
      try {
        options.drop_after_ms = std::stol(value);
      } catch (const std::exception&) {
        return std::nullopt;
      }
      if (*options.drop_after_ms < 0) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.relay.empty() || options.token.empty() || options.wav.empty()) return std::nullopt;
  return options;
}

void say(const std::string& line) {
  std::printf("test phone: %s\n", line.c_str());
  std::fflush(stdout);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "test phone FAILED: %s\n", why.c_str());
  return 1;
}

// The desktop's status frames until it said dictating true and then false.
bool sawDictationOnAndOff(corvane::tools::RelayTestSocket& socket) {
  const auto deadline = std::chrono::steady_clock::now() + kStatusDeadline;
  bool on = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::optional<base::Json> status = socket.read_until("status", left);
    if (!status) return false;
    const bool dictating = status->value("dictating", false);
    say(std::string("status dictating=") + (dictating ? "true" : "false"));
    if (dictating) on = true;
    if (on && !dictating) return true;
  }
  return false;
}

int run(const Options& options) {
  std::vector<std::int16_t> pcm = corvane::test::read_pcm_16k(options.wav);
  if (pcm.empty()) return fail("no audio in " + options.wav);
  for (int i = 0; i < kTailSamples; ++i) pcm.push_back(static_cast<std::int16_t>(i * 7919 % 7 - 3));
  if (options.drop_after_ms) {
    pcm.resize(std::min(pcm.size(), static_cast<std::size_t>(*options.drop_after_ms) * 16));
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size() * 2);

  corvane::tools::TestPhone phone(options.relay, options.token);
  say("connected to the relay");
  if (!phone.socket().read_until("connected", kGreetingDeadline)) return fail("the desktop never greeted the phone");
  say("greeted by the desktop");
  phone.start_audio();
  phone.press(options.action);
  say(options.action + " pressed, audio playing");
  phone.play_pcm(bytes);
  if (options.drop_after_ms) {
    // The connection ends with the phone: no release, no audio_stop.
    say("gone mid-stream after " + std::to_string(*options.drop_after_ms) + " ms of audio");
    return 0;
  }
  phone.release(options.action);
  phone.stop_audio();
  say(options.action + " released, audio stopped");
  if (!sawDictationOnAndOff(phone.socket())) return fail("the desktop did not report the dictation on and then off");
  phone.socket().close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: runner_test_phone --relay ws://127.0.0.1:PORT --token TOKEN --wav FILE [--action ACTION] "
                 "[--drop-after-ms MS]\n");
    return 2;
  }
  try {
    return run(*options);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
