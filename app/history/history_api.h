#pragma once
// The history endpoints of the backend: a page of records and the save of
// one dictation. Each call throws what the shared HTTP client throws, and a
// reply without a body or of the wrong shape.
#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/history/history_wire.h"

namespace app {

class HttpClient;

// What the repository needs of the server; HistoryApi is the real one.
class HistoryRemote {
 public:
  virtual ~HistoryRemote() = default;
  virtual QCoro::Task<DareduzivPageDto> listDareduzivs(std::int64_t limit, std::int64_t offset) = 0;
  virtual QCoro::Task<DareduzivDto> saveDareduziv(base::Json body) = 0;
};

class HistoryApi final : public HistoryRemote {
 public:
  explicit HistoryApi(HttpClient& client) : client_(client) {}
  QCoro::Task<DareduzivPageDto> listDareduzivs(std::int64_t limit, std::int64_t offset) override;
  QCoro::Task<DareduzivDto> saveDareduziv(base::Json body) override;

 private:
  HttpClient& client_;
};

}  // namespace app
