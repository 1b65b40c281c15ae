#pragma once
// The system check's connection step: network, speech engine, speech cloud
// socket, update status, app version and microphone, support logging, and
// by profile the desktop text channel, the remote-session link and the
// MEDITECH extension. Each check reads what it needs when it runs, through
// the sources below, and always ends in one result.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_process_state.h"
#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/system_check_records.h"
#include "app/store/records/update_records.h"

namespace app {

class AudioSettings;
class LoggingService;
class Scheduler;
class SpeechSocketProber;

// The remote-session link as the checks see it; a platform error reads as
// false.
class CitrixProbeChannel {
 public:
  virtual ~CitrixProbeChannel() = default;
  virtual QCoro::Task<bool> isAvailable() = 0;
  // Up to three connect-and-ping attempts; true when one got through.
  virtual QCoro::Task<bool> connectWithRetry() = 0;
  virtual QCoro::Task<bool> ping() = 0;
  // The session side's version from the current connection, when known.
  virtual std::optional<Text> serverVersion() = 0;
};

// One MEDITECH bridge (the local one, or the one inside the session).
class MeditechProbeBridge {
 public:
  virtual ~MeditechProbeBridge() = default;
  virtual QCoro::Task<std::optional<Text>> currentControlId() = 0;
  virtual bool connected() = 0;
  virtual std::optional<std::int64_t> extensionVersion() = 0;
};

enum class UpdateProbeKind { upToDate, optionalUpdate, requiredUpdate, managed };

struct UpdateProbeDecision {
  UpdateProbeKind kind = UpdateProbeKind::upToDate;
  std::string targetVersion;
  std::string reasonCode;
  std::string currentVersion;
};

// The probe's reading of a resolve decision, against the version the
// resolve was asked for.
UpdateProbeDecision updateProbeDecision(const UpdateDecision& decision, std::string currentVersion);

struct ConnectionProbeSources {
  std::function<ConnectivityStatus()> connectivity = [] { return ConnectivityStatus::unknown; };
  std::function<EngineProcessState()> engineState = [] { return EngineProcessState{}; };
  // An engine answers on the loopback port within the limit (from the
  // module's own link while it is connected there).
  std::function<QCoro::Task<bool>(int port, std::chrono::milliseconds limit)> engineAnswers;
  SpeechSocketProber* speechSocket = nullptr;
  // The speech socket's address ("wss://host/v1/tarvik/dareduziv/ws/stt").
  std::function<std::string()> speechSocketAddress;
  std::function<QCoro::Task<Outcome<UpdateProbeDecision>>()> resolveUpdate;
  // The version compiled in ("N/A" without one), and the installed
  // package's.
  std::function<std::string()> buildVersion = [] { return std::string("N/A"); };
  std::function<std::optional<std::string>()> packageVersion = [] { return std::optional<std::string>(); };
  AudioSettings* audio = nullptr;
  LoggingService* logging = nullptr;
  // The desktop text channel's snapshot read: whether a field answered.
  std::function<QCoro::Task<Outcome<bool>>()> readFocusedSnapshot;
  CitrixProbeChannel* citrix = nullptr;
  MeditechProbeBridge* localMeditech = nullptr;
  MeditechProbeBridge* remoteMeditech = nullptr;
  // The MEDITECH wait's pauses.
  Scheduler* scheduler = nullptr;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

inline constexpr std::chrono::milliseconds kEngineProbeLimit{2000};
inline constexpr std::chrono::milliseconds kSpeechSocketLimit{5000};
inline constexpr std::chrono::milliseconds kMeditechWait{8000};
inline constexpr std::chrono::milliseconds kMeditechPause{400};

// The build's version, else the package's, else "unknown".
std::string appVersionText(const ConnectionProbeSources& sources);
QCoro::Task<DiagnosticAppHealthSnapshot> readAppHealthSnapshot(ConnectionProbeSources& sources);

class ConnectionProbes {
 public:
  explicit ConnectionProbes(ConnectionProbeSources& sources) : sources_(sources) {}

  // One check of the connection step by its id; never throws.
  QCoro::Task<DiagnosticCheckResult> run(std::string_view id, const std::string& runLabel,
                                         DiagnosticProfile selectedProfile);

 private:
  // Each check's work, given the run label and the selected profile.
  QCoro::Task<DiagnosticCheckResult> network(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> engine(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> speechSocket(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> update(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> appHealth(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> logging(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> localChannel(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> citrixPipe(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> citrixPing(const std::string& runLabel, DiagnosticProfile profile);
  QCoro::Task<DiagnosticCheckResult> meditech(const std::string& runLabel, DiagnosticProfile profile);
  void warn(const std::string& message, const char* code);

  ConnectionProbeSources& sources_;
};

}  // namespace app
