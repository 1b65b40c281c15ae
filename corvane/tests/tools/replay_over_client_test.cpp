// The engine's own whole-turn provider client against the development
// proxy over loopback: the proxy's frames are the wire form the client
// reads, so the replayed words become its tokens, turn by turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/task_group.h"
#include "base/utf.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/assembly_stt_client.h"
#include "corvane/tests/tools/replay_audio.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::PcmBuilder;

struct Token {
  std::string text;
  bool final = false;
  std::int64_t turn = -1;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{'" << t.text << "' final=" << t.final << " turn=" << t.turn << "}";
}

TEST(ReplayOverClientTest, TheRecognitionClientTurnsTheReplayedStretchesIntoTokens) {
  ReplayProxyOptions options;
  options.script = std::make_shared<const ReplayScript>(
      parse_replay_script("stretch\n100 the\n250 patient\n400 is\nstretch\n150 stable\n"));
  ReplayProxy proxy(std::move(options));

  asio::io_context io;
  audio::AudioRingBuffer ring;
  ring.bind_loop(io);
  SttClientConfig config;
  config.mode = SttMode::ASSEMBLY;
  config.ws_url = proxy.url();
  config.auth_token = base::Secret("tok");
  std::vector<Token> tokens;
  config.on_token = [&](const SttToken& token) {
    tokens.push_back(Token{base::u32_to_utf8(token.text), token.is_final, token.turn_order.value_or(-1)});
  };
  auto client = std::make_shared<AssemblySttClient>(config);
  base::TaskHandle task = base::spawn_task(io.get_executor(), "stt", [client, ring = &ring](base::CancelToken t) {
    return client->run(*ring, std::move(t));
  });
  // The proxy's thread never wakes this loop: it runs in short slices.
  const auto until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      io.restart();
      io.run_for(2ms);
    }
    return true;
  };

  ring.write(PcmBuilder().quiet(300).tone(450).quiet(800).tone(200).quiet(700).samples());
  const auto finals = [&] {
    int n = 0;
    for (const Token& t : tokens) n += t.final ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(until([&] { return finals() >= 2; })) << ::testing::PrintToString(tokens);
  // Words arrive as the stretch runs, each once; every turn ends final.
  std::string turn0;
  std::string turn1;
  for (const Token& t : tokens) (t.turn == 0 ? turn0 : turn1) += t.text;
  EXPECT_EQ(turn0, " the patient is") << ::testing::PrintToString(tokens);
  EXPECT_EQ(turn1, " stable") << ::testing::PrintToString(tokens);
  EXPECT_FALSE(tokens.front().final);
  EXPECT_TRUE(tokens.back().final);

  client->request_stop();
  EXPECT_TRUE(until([&] { return task.done(); }));
}

}  // namespace
}  // namespace corvane::tools
