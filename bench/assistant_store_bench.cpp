// The assistant's message store: one streamed piece appended to the reply
// of a 50-message chat, with the watcher's sorted list handed over, as a
// reply grows. Target: p99 under 500 µs.
#include <QCoreApplication>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/account/assistant/assistant_message_store.h"
#include "app/core/logging/logging_service.h"
#include "app/tests/core/fakes/memory_preferences.h"
#include "bench/support/latency_samples.h"

namespace {

// Times how long the message store takes over one streamed piece. The benchmark fills a chat,
// watches it, and starts a reply on a HandStream, which keeps the listener it is given so that the
// loop can push pieces straight in, with no network between. After 400 pieces the reply is ended
// and a new one begun with the timer paused, which bounds the length of text a piece is added to.
// The clock never moves, so every settled message carries the same time.
class FixedClock final : public app::WallClock {
 public:
  app::TimePoint now() const override { return app::TimePoint::local(1'740'830'400'000'000); }
};

// Pieces go to it by hand.
class HandStream final : public app::ReplyStream {
 public:
  void listen(Listener l) override { listener = std::move(l); }
  void cancel() override {}
  Listener listener;
};

void BM_AssistantStorePieceAppended(benchmark::State& state) {
  // QCoreApplication keeps a reference to argc and uses argv later, so both must live as long as
  // it does. Being static also gives one application however often the library calls this function
  // to settle its iteration count.
  static int argc = 1;
  static char name[] = "assistant_store_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  benchmark::DoNotOptimize(application);
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::test::MemoryPreferences preferences;
  FixedClock clock;
  app::RandomUuidSource ids;
  app::AssistantMessageStore store(preferences, logging, clock, ids);
  store.initialize();
  // Runs from 1 to 49, so that the streaming reply is the fiftieth message.
  for (int i = 1; i < 50; ++i) {
    store.addOptimisticMessage(app::AssistantMessage(
        {.id = app::toText(std::to_string(i)), .chatId = U"c1",
         .content = app::toText("A settled message of the chat, number " + std::to_string(i) + ", with some text."),
         .role = i % 2 ? app::AssistantMessageRole::user : app::AssistantMessageRole::assistant,
         .createdAt = clock.now()}));
  }
  std::size_t delivered = 0;
  store.watchChat(U"c1", [&](const app::MessageList& list) { delivered += list.size(); });
  const app::Text piece = U"The patient’s dose is 5 mg, twice daily as needed. ";
  corvane::bench::LatencySamples samples;
  std::size_t appended = 0;
  std::shared_ptr<HandStream> stream;
  for (auto _ : state) {
    // A reply of 400 pieces (about 20 KB), then a new one.
    if (!stream || appended == 400) {
      state.PauseTiming();
      // The old reply is ended before its id is used again; on the first pass there is none.
      if (stream) stream->listener.ended();
      store.addOptimisticMessage(app::AssistantMessage({.id = U"reply", .chatId = U"c1", .isOptimistic = true}));
      stream = std::make_shared<HandStream>();
      store.startStreaming(U"reply", stream, [] {}, [](const std::string&) {});
      appended = 0;
      state.ResumeTiming();
    }
    const auto start = corvane::bench::LatencySamples::Clock::now();
    stream->listener.piece(piece);
    samples.add_since(start);
    ++appended;
  }
  benchmark::DoNotOptimize(delivered);
  samples.report(state);
}
BENCHMARK(BM_AssistantStorePieceAppended)->Unit(benchmark::kMicrosecond);

}  // namespace
