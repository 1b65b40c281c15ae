#pragma once
// The macro server for the repository's and the editor's tests: the
// sectioned list as it stands when a fetch is asked, and every request it
// was sent. Held fetches wait at a gate of their own; a set failure status
// makes the next changes fail as the server would.
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/http/http_error.h"
#include "app/macros/macro_api.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "base/json.h"

namespace app::test {

class ScriptedMacroRemote final : public MacroRemote {
 public:
  QCoro::Task<base::Json> getMacrosBySection() override {
    const base::Json reply = sections;
    ++fetches;
    if (holdFetches) {
      gates.push_back(std::make_unique<ManualGate>());
      co_await gates.back()->wait();
    }
    if (failFetch) throw std::runtime_error("offline");
    co_return reply;
  }
  QCoro::Task<base::Json> createAndLinkMacro(const CreateMacroRequest& request) override {
    sent.push_back(request.body());
    failIfAsked("POST");
    base::Json macro = {{"macro_id", 900}, {"macro_name", toUtf8(request.name)}, {"audio_trigger", toUtf8(request.name)},
                        {"macro_text", toUtf8(request.text)}, {"link_id", 901}, {"link_level", "user"},
                        {"trigger_type", "DAREDUZIV"}, {"dareduziv_status", "on"}};
    sections["Subjective"].push_back(macro);
    co_return base::Json{{"macro_id", 900}, {"macro_template_account_id", 901}};
  }
  QCoro::Task<> updateMacro(std::int64_t macroId, const UpdateMacroRequest& request) override {
    sent.push_back(base::Json{{"id", macroId}, {"body", request.body()}});
    failIfAsked("PATCH");
    co_return;
  }
  QCoro::Task<> deleteMacroTemplateAccount(std::int64_t linkId) override {
    sent.push_back(base::Json{{"delete", linkId}});
    failIfAsked("DELETE");
    co_return;
  }
  QCoro::Task<base::Json> createDareduzivCopy(std::int64_t, const DareduzivCopyRequest& request) override {
    sent.push_back(request.toJson());
    failIfAsked("POST");
    co_return base::Json{{"dareduziv_macro_id", 77}};
  }
  QCoro::Task<base::Json> createMacroBasedOnText(const Text& text) override {
    sent.push_back(convertTextRequestJson(text));
    if (holdConversions) {
      gates.push_back(std::make_unique<ManualGate>());
      co_await gates.back()->wait();
    }
    failIfAsked("POST");
    co_return convertReply;
  }

  base::Json sections = base::Json::object();
  base::Json convertReply = base::Json::object();
  bool holdFetches = false;
  bool holdConversions = false;
  bool failFetch = false;
  // The status (and "detail") every change and conversion is refused with.
  std::optional<int> failStatus;
  std::string failDetail = "refused";
  int fetches = 0;
  std::deque<std::unique_ptr<ManualGate>> gates;
  std::vector<base::Json> sent;

 private:
  void failIfAsked(const char* method) const {
    if (!failStatus) return;
    HttpErrorInfo info;
    info.method = method;
    info.path = "/v1/tarvik/macros/";
    info.status = failStatus;
    info.body = base::Json{{"detail", failDetail}}.dump();
    info.type = TransportErrorType::badResponse;
    throw HttpError(std::move(info));
  }
};

}  // namespace app::test
