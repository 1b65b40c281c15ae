// Random and mutated command frames through the server's frame reading and
// the command router, with the router's fakes behind it: nothing crashes, and
// every response has the response form. Seeded and bounded in count; no
// timing is asserted.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <boost/asio/co_spawn.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/link/ws_server.h"
#include "corvane/tests/link/router_over_ws_fixture.h"
#include "corvane/tests/support/command_frame_fuzz.h"

namespace corvane {
namespace {

using base::Json;

using CommandFuzzTest = test::RouterOverWsTest;

TEST_F(CommandFuzzTest, RandomFramesNeverCrashAndEveryResponseHasTheResponseForm) {
  constexpr int kIterations = 3000;
  base::log::Capture quiet;  // the warnings of bad frames are expected
  test::CommandFrameFuzzer gen(20240611);
  int parsed = 0;
  int answered = 0;
  for (int i = 0; i < kIterations; ++i) {
    const std::string frame = gen.frame();
    std::string type;
    Json message;
    if (!read_client_frame(frame, type, message)) continue;
    ++parsed;
    bool done = false;
    std::optional<Json> response;
    boost::asio::co_spawn(loop, router->handle(nullptr, type, message),
                   [&](std::exception_ptr, std::optional<Json> result) {
                     // A failure the handler does not catch is the server's to
                     // log; it sends nothing.
                     response = std::move(result);
                     done = true;
                   });
    ASSERT_TRUE(test::run_loop_until(loop, [&] { return done; }, std::chrono::seconds(5))) << frame;
    if (!response) continue;
    ++answered;
    ASSERT_TRUE(response->is_object()) << frame;
    ASSERT_TRUE((*response)["type"].is_string()) << frame;
    EXPECT_EQ((*response)["type"], type + ".response") << frame;
    const Json expected_id = message.contains("request_id") ? message["request_id"] : Json("");
    EXPECT_EQ((*response)["request_id"], expected_id) << frame;
    // Whatever came in, the response can be written.
    EXPECT_NO_THROW((void)response->dump()) << frame;
  }
  // The generator reaches the handlers, not only the parser.
  EXPECT_GT(parsed, kIterations / 2);
  EXPECT_GT(answered, kIterations / 4);
}

}  // namespace
}  // namespace corvane
