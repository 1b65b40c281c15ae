#pragma once
// The speech cloud socket as the system check probes it: one WebSocket
// upgrade request without credentials, over TLS verified like every other
// connection of the app, judged by the status line of the reply. 101 is an
// accepted handshake; 400, 401 and 403 prove that host and route answer
// (the anonymous upgrade is refused); anything else, a TLS, name or
// connection error and the time limit are an unreachable socket.
#include <chrono>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/store/records/system_check_records.h"

namespace app {

struct SpeechSocketAnswer {
  // The reply's status code; none when no status line came.
  std::optional<int> status;
  // The status line, or what went wrong before one came.
  std::string detail;
};

class SpeechSocketProber {
 public:
  virtual ~SpeechSocketProber() = default;
  virtual QCoro::Task<SpeechSocketAnswer> upgrade(std::string address, std::chrono::milliseconds limit) = 0;
};

class QtSpeechSocketProber final : public SpeechSocketProber {
 public:
  QCoro::Task<SpeechSocketAnswer> upgrade(std::string address, std::chrono::milliseconds limit) override;
};

DiagnosticVestrelWsProbeResult judgeSpeechSocket(const SpeechSocketAnswer& answer);

}  // namespace app
