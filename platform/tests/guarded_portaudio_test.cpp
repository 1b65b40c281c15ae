/*
 * Checks the wrapper that keeps PortAudio queries apart from a start or restart running on another
 * thread. Probe catches a query that lands inside terminate; the other tests wrap a FakePortAudio
 * scripted with one host and one device. The deferred tests announce a start with defer_initialize
 * and then let it succeed, fail or never come, and check what a query does in each case. The
 * wrapper owns the inner object, so references kept to it hold only while the wrapper lives.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/portaudio/fake_portaudio.h"
#include "platform/portaudio/guarded_portaudio.h"

namespace platform::portaudio {
namespace {

// Counts queries that arrive while a terminate is in progress; the
// terminate waits until a reader has been launched against it.
class Probe final : public PortAudio {
 public:
  // A promise can be set once and hand out its future once, so a Probe serves one terminate and
  // one reader.
  std::promise<void> reader_launched;
  std::atomic<bool> terminating{false};
  std::atomic<int> overlapped{0};
  std::atomic<int> queries{0};

  void initialize() override {}
  void terminate() override {
    // Set before the wait, because the test starts its reader only after seeing this flag; the
    // other order would deadlock.
    terminating = true;
    reader_launched.get_future().wait();
    // Give a reader that slipped past the lock the chance to show itself.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    terminating = false;
  }
  int device_count() const override {
    // The interface makes this query const, yet it has to count. The Probe itself is not a const
    // object, so the write is allowed.
    const_cast<Probe*>(this)->record();
    return 0;
  }
  DeviceInfo device_info(int) const override { return {}; }
  int host_api_count() const override { return 0; }
  HostApiInfo host_api_info(int) const override { return {}; }
  int default_input_device() const override { return NO_DEVICE; }
  std::unique_ptr<InputStream> open_input_stream(const InputStreamParameters&, InputCallback) override {
    return nullptr;
  }

 private:
  void record() {
    if (terminating) ++overlapped;
    ++queries;
  }
};

TEST(GuardedPortAudio, NoQueryRunsInsideAReinitialisation) {
  auto owned = std::make_unique<Probe>();
  Probe& probe = *owned;
  GuardedPortAudio guarded(std::move(owned));
  std::thread reinit([&] { guarded.reinitialize(); });
  while (!probe.terminating) std::this_thread::yield();
  // By now the other thread is inside terminate. The reader releases it and queries at once, so
  // without a lock the query could run while `terminating` is still true.
  std::thread reader([&] {
    probe.reader_launched.set_value();
    (void)guarded.device_count();
  });
  reinit.join();
  reader.join();
  // Shows that the query did reach the probe; otherwise an overlap count of 0 would prove nothing.
  EXPECT_EQ(probe.queries, 1);
  EXPECT_EQ(probe.overlapped, 0);
}

TEST(GuardedPortAudio, PassesCallsThrough) {
  auto fake = std::make_unique<FakePortAudio>(
      FakePortAudio::Scripted{{{"ALSA", 0}}, {{"pulse", 0, 2, 44100.0}}, 0});
  FakePortAudio& inner = *fake;
  GuardedPortAudio guarded(std::move(fake));
  guarded.initialize();
  EXPECT_EQ(guarded.device_count(), 1);
  EXPECT_EQ(guarded.device_info(0).name, "pulse");
  EXPECT_EQ(guarded.host_api_info(0).name, "ALSA");
  guarded.reinitialize();
  // One from initialize and one from reinitialize.
  EXPECT_EQ(inner.initialize_count(), 2);
  EXPECT_TRUE(inner.initialized());
}

FakePortAudio::Scripted one_alsa_device() { return FakePortAudio::Scripted{{{"ALSA", 0}}, {{"pulse", 0, 2, 44100.0}}, 0}; }

// The initialise is announced but has not begun when the query comes: the
// query must wait for it rather than meet an uninitialised PortAudio.
TEST(GuardedPortAudio, AQueryBeforeADeferredInitialiseWaitsForIt) {
  GuardedPortAudio guarded(std::make_unique<FakePortAudio>(one_alsa_device()));
  // The 20 seconds only bound a hang; a passing run does not wait that long.
  guarded.defer_initialize(std::chrono::seconds(20));
  std::promise<void> launched;
  // The promise is set just before the query, so the query may start before or after initialize
  // below. The result must be 1 either way.
  auto count = std::async(std::launch::async, [&] {
    launched.set_value();
    return guarded.device_count();
  });
  ASSERT_EQ(launched.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  guarded.initialize();
  ASSERT_EQ(count.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(count.get(), 1);
}

TEST(GuardedPortAudio, AFailedInitialiseIsWhatQueriesReportUntilOneSucceeds) {
  auto fake = std::make_unique<FakePortAudio>(one_alsa_device());
  fake->fail_initialize("Host exploded", PA_UNANTICIPATED_HOST_ERROR);
  GuardedPortAudio guarded(std::move(fake));
  guarded.defer_initialize(std::chrono::seconds(20));
  try {
    // The caller gets the plain error. The wrapper keeps it as well, and later queries throw it
    // with a prefix and the same code.
    guarded.initialize();
    ADD_FAILURE() << "the initialise did not fail";
  } catch (const PortAudioError& error) {
    EXPECT_STREQ(error.what(), "Host exploded [PaErrorCode -9999]");
  }
  // A value here is the failure; an empty result means that PortAudio is ready.
  ASSERT_TRUE(guarded.await_initialized().has_value());
  try {
    (void)guarded.default_input_device();
    ADD_FAILURE() << "the query did not fail";
  } catch (const PortAudioError& error) {
    EXPECT_STREQ(error.what(), "PortAudio failed to initialise: Host exploded [PaErrorCode -9999]");
    EXPECT_EQ(error.code(), PA_UNANTICIPATED_HOST_ERROR);
  }
  guarded.reinitialize();
  EXPECT_FALSE(guarded.await_initialized().has_value());
  EXPECT_EQ(guarded.device_count(), 1);
}

TEST(GuardedPortAudio, AnInitialiseThatNeverEndsFailsQueriesAtTheBound) {
  GuardedPortAudio guarded(std::make_unique<FakePortAudio>(one_alsa_device()));
  // No initialize follows, so the query waits out the 20 ms and throws instead of blocking for
  // good.
  guarded.defer_initialize(std::chrono::milliseconds(20));
  try {
    (void)guarded.device_count();
    ADD_FAILURE() << "the query did not fail";
  } catch (const PortAudioError& error) {
    EXPECT_STREQ(error.what(), "PortAudio initialisation did not finish within 20 ms [PaErrorCode -10000]");
  }
}

}  // namespace
}  // namespace platform::portaudio
