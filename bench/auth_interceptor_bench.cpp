// The bearer header of one request: AuthInterceptor.onRequest reading the
// sealed tokens from the credential store (an impersonation running, so
// both stored tokens are opened), on a store on real files. Target: p99
// under 50 µs.
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/account/auth/anonymous_token_service.h"
#include "app/core/http/interceptors.h"
#include "app/core/logging/log_record.h"
#include "app/core/logging/logging_service.h"
#include "app/shell/registration/stored_tokens.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_folder.h"
#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"
#include "platform/data_protection/fake_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace {

// Times AuthInterceptor.onRequest alone, on a world set up once before the loop. The object store
// backs the secure storage, which together with the anonymous token service feeds StoredTokens,
// where the interceptor gets its tokens. Members are constructed in the order they are declared,
// so each must stay below those its initialiser uses. The constructor then writes two
// 900-character tokens and an account id.
struct SignedInStore {
  SignedInStore()
      : folders(root.filePath("support")),
        store(folders, database, folder, waits, logger),
        secure(store, vault, nullptr, logger),
        logging(facility),
        anonymous(logging, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}),
        tokens(secure, anonymous),
        interceptor(tokens, logging, {}) {
    // Has to finish before the writes below. The wait runs a Qt event loop, which is why the
    // benchmark calls bench::application() before creating this struct.
    QCoro::waitFor(secure.init());
    secure.write("jwt_token", std::string(900, 'j'));
    secure.write("impersonate_jwt_token", std::string(900, 'i'));
    secure.write("tarvik_account_id", "42");
  }
  ~SignedInStore() { vault->release(); }

  QTemporaryDir root;
  app::LogFacility facility{[] { return std::chrono::system_clock::now(); }};
  uiruntime::FakeKnownFolders folders;
  uiruntime::SqliteObjectDatabase database;
  app::FileSystemStoreFolder folder;
  app::QtWaits waits;
  app::BaseAppLogger logger;
  app::ObjectBoxStore store;
  std::shared_ptr<platform::FakeKeyVault> vault = std::make_shared<platform::FakeKeyVault>();
  app::SecureStorage secure;
  app::LoggingService logging;
  app::AnonymousTokenService anonymous;
  app::StoredTokens tokens;
  app::AuthInterceptor interceptor;
};

void BM_AuthInterceptorOnRequest(benchmark::State& state) {
  bench::application();
  SignedInStore world;
  corvane::bench::LatencySamples samples;
  // The two paths take turns, 0, 1, 0, 1, so half the samples come from each and the p99 is taken
  // over the mix.
  const char* paths[] = {"/v1/tarvik/tarvik_user/user_info", "/v1/openai/get_impersonation_token?email=a%40b.org"};
  std::size_t i = 0;
  for (auto _ : state) {
    // Built anew on every pass, outside the sample, so that headers added for one request are not
    // already there in the next.
    app::HttpRequest request{.method = "GET", .path = paths[i++ % 2], .headers = {}, .body = {},
                             .networkTimingStart = {}};
    const auto start = corvane::bench::LatencySamples::Clock::now();
    world.interceptor.onRequest(request);
    samples.add_since(start);
    benchmark::DoNotOptimize(request.headers);
  }
  samples.report(state);
}
BENCHMARK(BM_AuthInterceptorOnRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
