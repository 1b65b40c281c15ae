#pragma once
// What the range selection and caret restore tests run over: a FakeField
// behind the fake ui_automation host with the real datasource and text
// automation, a fake clock, a recording log, and one apply's selection
// steps and tags.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/range_edit/caret_restore.h"
#include "app/injection/range_edit/range_selection.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app::test {

struct RangeEditRig {
  explicit RangeEditRig(Text text, FakeUiAutomationHost::Surface surface = FakeUiAutomationHost::Surface::textPattern) {
    field.reset(std::move(text), 0);
    host.surface = surface;
  }

  // The field as the host reads it now, whole.
  FocusedTextInfo readNow() const {
    FocusedTextInfo read = field.read(std::nullopt, std::nullopt);
    FocusedTextInfoFields fields = read.fields();
    fields.textPattern = host.surface != FakeUiAutomationHost::Surface::valuePattern;
    fields.valuePattern = host.surface == FakeUiAutomationHost::Surface::valuePattern;
    fields.browserTextPattern = host.surface == FakeUiAutomationHost::Surface::browser;
    fields.preciseOffsets = host.surface != FakeUiAutomationHost::Surface::browser;
    fields.canSetSelection = true;
    fields.canReplaceSelection = true;
    return FocusedTextInfo(std::move(fields));
  }

  // The selection steps of an apply planned on the field as it is now.
  RangeSelection& selection(SelectionAnchor anchor = {}) {
    return selectionOver(readNow(), std::move(anchor));
  }
  RangeSelection& selectionOver(FocusedTextInfo baseline, SelectionAnchor anchor = {}) {
    steps = std::make_unique<RangeSelection>(
        RangeSelection::Dependencies{.automation = automation, .logging = logging.service, .scheduler = scheduler},
        RangeSelection::Scope{.label = "test", .baseline = std::move(baseline), .anchor = std::move(anchor),
                              .tags = &tags});
    return *steps;
  }

  std::vector<std::string> lines(LogLevel level) const { return logging.messages(kRangeApplyLogTag, level); }
  bool logged(LogLevel level, const std::string& part) const {
    for (const std::string& line : lines(level)) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::size_t callCount(const std::string& method) const { return host.callsOf(method).size(); }

  RecordedLogging logging;
  FakeField field;
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> datasource = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return datasource; }, logging.service};
  FakeScheduler scheduler;
  RangeApplyTags tags;
  std::unique_ptr<RangeSelection> steps;
};

inline RangeEdit editAt(const Text& text, const Text& word, std::size_t occurrence = 0, Text replacement = U"X") {
  std::size_t at = text.find(word);
  for (std::size_t i = 0; i < occurrence; ++i) at = text.find(word, at + 1);
  return RangeEdit{.start = static_cast<std::int64_t>(at),
                   .end = static_cast<std::int64_t>(at + word.size()),
                   .replacement = std::move(replacement),
                   .expectedText = word};
}

}  // namespace app::test
