// The app's local store: opening an existing store and reading one
// account's dictation history (10,000 of 20,000 sessions, each with a
// 1,000-character transcript and 2 KB of statistics) through the scoped
// box, as the history screen does; and the cost of one such put. Target:
// the open and read together under 100 ms.
#include <memory>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench/bench_qt_application.h"

#include "app/store/db/box.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store.h"
#include "app/store/db/user_scoped_box.h"
#include "platform/data_protection/fake_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"
#include "bench/open_store.h"

namespace {

constexpr int kRows = 20000;
constexpr std::int64_t kAccount = 1;

using bench::application;

app::DareduzivSessionEntity session(int i) {
  return app::DareduzivSessionEntity{.sessionId = app::toText("session-" + std::to_string(i)),
                                     .transcript = app::Text(1000, U'a' + static_cast<char32_t>(i % 26)),
                                     .timestamp = app::TimePoint::local(1'700'000'000'000'000 + i),
                                     .durationMs = 60000,
                                     .wordCount = 180,
                                     .statsJson = "{\"stats\":\"" + std::string(2040, 's') + "\"}"};
}

struct FilledStore {
  FilledStore() {
    application();
    vault->setKey(base::Secret(std::string(platform::kProtectionKeyBytes, 'k')));
    app::bench::OpenStore first(support(), vault);
    first.secure.write("tarvik_account_id", std::to_string(kAccount));
    auto& box = first.store.store().box<app::DareduzivSessionEntity>();
    std::vector<app::DareduzivSessionEntity> rows;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(session(i));
      rows.back().tarvikAccountId = 1 + i % 2;
    }
    box.putMany(rows);
  }
  QString support() const { return root.filePath("support"); }

  QTemporaryDir root;
  std::shared_ptr<platform::FakeKeyVault> vault = std::make_shared<platform::FakeKeyVault>();
};

FilledStore& filled() {
  static FilledStore store;
  return store;
}

void BM_OpenAndReadOneAccountsSessions(benchmark::State& state) {
  FilledStore& source = filled();
  std::size_t read = 0;
  for (auto _ : state) {
    app::bench::OpenStore opened(source.support(), source.vault);
    app::UserScopedBox<app::DareduzivSessionEntity> sessions(opened.store, opened.secure);
    const auto found = sessions.query().find();
    read = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  if (read != kRows / 2) state.SkipWithError("not one account's sessions");
  state.counters["sessions"] = static_cast<double>(read);
}
BENCHMARK(BM_OpenAndReadOneAccountsSessions)->Unit(benchmark::kMillisecond);

void BM_PutOneSession(benchmark::State& state) {
  FilledStore& source = filled();
  app::bench::OpenStore opened(source.support(), source.vault);
  app::UserScopedBox<app::DareduzivSessionEntity> sessions(opened.store, opened.secure, &opened.recovery);
  // Across runs of this benchmark the store keeps its rows: ids stay new.
  static int next = kRows;
  for (auto _ : state) {
    app::DareduzivSessionEntity row = session(next++);
    benchmark::DoNotOptimize(sessions.put(row));
  }
}
BENCHMARK(BM_PutOneSession)->Unit(benchmark::kMicrosecond);

}  // namespace
