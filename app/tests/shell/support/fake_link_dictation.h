#pragma once
// The program's dictation world as the home shell builds it at each
// sign-in, over a fake engine link and the registry's text automation.
#include <functional>
#include <memory>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/dictation/dictation_world.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/shell/home/main_app_shell.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app::test {

class FakeLinkDictation {
 public:
  // Fills in what a test's dictation takes beyond the link.
  using Extra = std::function<void(DictationWorldDeps&)>;

  // The home shell over `world`'s registry, building this dictation; it
  // must go before this and `world` do.
  std::unique_ptr<MainAppShell> shell(RegistrationWorld& world, Extra extra = {}) {
    return std::make_unique<MainAppShell>(
        world.registry.get<SecureStorage>(), world.registry.get<LoggingService>(), world.scheduler,
        std::function<void()>{},
        [this, &world, extra = std::move(extra)](StoredLogin& login, DictionaryControllerFeeds dictionary) {
          DictationWorldDeps deps{
              .client = client,
              .clock = clock,
              .currentSttMode = mode,
              .logger = logger,
              .logging = linkLogs.service,
              .automation = world.registry.get<TextAutomation>(),
              .transcript = transcript,
              .hasStoredLogin = [&login] { return login.hasStoredLogin(); },
              .dictionary = std::move(dictionary),
          };
          if (extra) extra(deps);
          return std::make_unique<DictationWorld>(std::move(deps));
        });
  }

  // The engine refuses each link asked for since the last call: a start
  // left waiting on a link that never answers would outlive the test.
  void refuseNewLinks() {
    for (; refused_ < sockets.sockets.size(); ++refused_) failSocket(*sockets.sockets[refused_], "refused");
  }

  FakeEngineClock clock;
  FakeSocketFactory sockets;
  RecordedLogging linkLogs;
  CorvaneClient client{clock, sockets, linkLogs.service};
  CurrentSttMode mode;
  CapturingLogger logger;
  TranscriptProcessor transcript{linkLogs.service};

 private:
  std::size_t refused_ = 0;
};

}  // namespace app::test
