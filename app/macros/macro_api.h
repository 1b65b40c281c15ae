#pragma once
// The macro endpoints of the backend. Each call throws what the shared HTTP
// client throws, and a reply that should be a JSON object and is not.
#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/macros/macro_wire.h"
#include "base/json.h"

namespace app {

class HttpClient;

// What the repository needs of the server; MacroApi is the real one.
class MacroRemote {
 public:
  virtual ~MacroRemote() = default;
  // Section name → list of macro objects.
  virtual QCoro::Task<base::Json> getMacrosBySection() = 0;
  virtual QCoro::Task<base::Json> createAndLinkMacro(const CreateMacroRequest& request) = 0;
  virtual QCoro::Task<> updateMacro(std::int64_t macroId, const UpdateMacroRequest& request) = 0;
  virtual QCoro::Task<> deleteMacroTemplateAccount(std::int64_t linkId) = 0;
  virtual QCoro::Task<base::Json> createDareduzivCopy(std::int64_t macroId, const DareduzivCopyRequest& request) = 0;
  virtual QCoro::Task<base::Json> createMacroBasedOnText(const Text& text) = 0;
};

class MacroApi final : public MacroRemote {
 public:
  explicit MacroApi(HttpClient& client) : client_(client) {}

  QCoro::Task<base::Json> getMacrosBySection() override;
  QCoro::Task<base::Json> createAndLinkMacro(const CreateMacroRequest& request) override;
  QCoro::Task<> updateMacro(std::int64_t macroId, const UpdateMacroRequest& request) override;
  QCoro::Task<> deleteMacroTemplateAccount(std::int64_t linkId) override;
  QCoro::Task<base::Json> createDareduzivCopy(std::int64_t macroId, const DareduzivCopyRequest& request) override;
  QCoro::Task<base::Json> createMacroBasedOnText(const Text& text) override;

 private:
  HttpClient& client_;
};

}  // namespace app
