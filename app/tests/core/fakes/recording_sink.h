#pragma once
// A log sink that keeps every record it is handed, for assertions.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/logging/logging_service.h"

namespace app::test {

class RecordingSink : public LogSink {
 public:
  void publish(const LogRecord& record) override { records.push_back(record); }
  std::vector<LogRecord> records;
};

// A facility on a fixed clock with one recording sink, and the service over
// it.
struct RecordedLogging {
  RecordedLogging() : facility([] { return std::chrono::system_clock::time_point{}; }), service(facility) {
    facility.attach(sink);
  }
  std::vector<LogRecord>& records() { return sink->records; }
  // The messages logged under `tag` at `level`, in order.
  std::vector<std::string> messages(std::string_view tag, LogLevel level) const {
    std::vector<std::string> out;
    for (const LogRecord& record : sink->records) {
      if (record.loggerName == tag && record.level == level) out.push_back(record.message);
    }
    return out;
  }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  LogFacility facility;
  LoggingService service;
};

}  // namespace app::test
