#pragma once
// The placeholder service over the fake desktop host and its field: the
// ledger, a coordinator and the fake clock its pauses run on, with the
// tracked macros and issues it published.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/placeholders/placeholder_service.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "base/json.h"
#include "uiruntime/channel/channel_args.h"

namespace app::test {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

struct ServiceRig : ::testing::Test {
  RecordedLogging logging;
  FakeField field;
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> datasource = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return datasource; }, logging.service};
  SystemWallClock clock;
  QObject streamContext;
  RecentEditLedger ledger{logging.service, clock, streamContext};
  FakeScheduler scheduler;
  EditCoordinator coordinator{logging.service, clock};
  FieldNavigationKeys keys;
  FieldPlaceholderService service{{.textAutomation = [this]() -> TextAutomation& { return automation; },
                              .fieldNavigationKeys = [this] { return keys; },
                              .ledger = ledger,
                              .coordinator = coordinator,
                              .logging = logging.service,
                              .scheduler = scheduler}};
  std::vector<std::optional<PlaceholderSession>> published;
  std::vector<MacroIssue> issues;

  ServiceRig() {
    service.onTrackedMacroChanged([this](const std::optional<PlaceholderSession>& macro) { published.push_back(macro); });
    service.onIssue([this](const MacroIssue& issue) { issues.push_back(issue); });
  }

  // Runs the task, moving the fake clock on through its pauses; every pause
  // is far shorter than the bound given here.
  template <class T>
  T finish(QCoro::Task<T> task) {
    Running<T> running(std::move(task));
    for (int step = 0; step < 1000 && !running.done(); ++step) scheduler.advance(10ms);
    if (!running.done()) throw std::logic_error("the task did not finish on the fake clock");
    return running.result();
  }
  PlaceholderSession insert(const char* text, const char* definitions = nullptr) {
    std::optional<JsonMap> parsed;
    if (definitions) parsed = JsonMap(base::Json::parse(definitions));
    const Outcome<PlaceholderSession> inserted = finish(service.insertMacro(toText(text), parsed));
    if (!inserted.ok()) throw std::logic_error("insert failed: " + toUtf8(inserted.failure().message()));
    return inserted.value();
  }
  // The field read now, whole.
  FocusedTextInfo readNow() {
    const Outcome<std::optional<FocusedTextInfo>> read = finish(automation.getFocusedTextInfo()());
    if (!read.ok() || !read.value()) throw std::logic_error("the field could not be read");
    return *read.value();
  }
  // The field read now as a window of [from, to) that is not cut at its
  // end by the field.
  FocusedTextInfo windowedNow(std::int64_t from, std::int64_t to) {
    FocusedTextInfoFields fields = readNow().fields();
    fields.text = fields.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    fields.windowed = true;
    fields.textSliceStartOffset = from;
    fields.textWindowClippedStart = from > 0;
    fields.textWindowClippedEnd = false;
    return FocusedTextInfo(std::move(fields));
  }
  std::string selected() const {
    return toUtf8(field.text().substr(static_cast<std::size_t>(field.selectionStart()),
                                      static_cast<std::size_t>(field.selectionEnd() - field.selectionStart())));
  }
  std::vector<bool> interceptSwitches() const {
    std::vector<bool> out;
    for (const auto& call : host.callsOf("setTabInterceptActive")) {
      out.push_back(uiruntime::ReadMapBool(uiruntime::ArgumentMap(call.arguments), "active"));
    }
    return out;
  }
  // A read of the field from `from` on, as a native side that windows its
  // reads would answer.
  ChannelValue windowedRead(std::int64_t from) const {
    const Text& text = field.text();
    return ChannelValue(ChannelMap{
        {"text", ChannelValue(toUtf8(text.substr(static_cast<std::size_t>(from))))},
        {"caretPosition", ChannelValue(static_cast<std::int32_t>(field.caret()))},
        {"selectionStart", ChannelValue(static_cast<std::int32_t>(field.selectionStart()))},
        {"selectionEnd", ChannelValue(static_cast<std::int32_t>(field.selectionEnd()))},
        {"focusKey", ChannelValue("atspi:fake|type:1|class:edit|name:field")},
        {"isTextField", ChannelValue(true)},
        {"supportsTextPattern", ChannelValue(true)},
        {"isTextWindowed", ChannelValue(true)},
        {"textSliceStartOffset", ChannelValue(static_cast<std::int32_t>(from))},
        {"textWindowClippedStart", ChannelValue(true)},
        {"textWindowClippedEnd", ChannelValue(false)}});
  }
};

// The field read whole, as a field with another focus key shows it.
inline ChannelValue readAs(const FakeField& field, const char* focusKey) {
  return ChannelValue(ChannelMap{{"text", ChannelValue(field.utf8())},
                                 {"caretPosition", ChannelValue(static_cast<std::int32_t>(field.caret()))},
                                 {"selectionStart", ChannelValue(static_cast<std::int32_t>(field.selectionStart()))},
                                 {"selectionEnd", ChannelValue(static_cast<std::int32_t>(field.selectionEnd()))},
                                 {"focusKey", ChannelValue(focusKey)},
                                 {"isTextField", ChannelValue(true)},
                                 {"supportsTextPattern", ChannelValue(true)}});
}

}  // namespace app::test
