#pragma once
// What the commit path uses besides the text-field seams: the in-app text
// target, the user's macros, the text path's label, and the services told
// about each typed commit (background post-edit, passive learning, the
// scratchpad pad). Null forms here until each feature is there.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/dictation/text_field_seams.h"
#include "app/store/records/engine_link_records.h"

namespace app {

class InAppTextTarget {
 public:
  virtual ~InAppTextTarget() = default;
  // A commit handler is registered.
  virtual bool hasHandler() const = 0;
  virtual bool active() const = 0;
  // Commits whose speech ended 250 ms or more before this time (ms since
  // the epoch) belong to a field already closed.
  virtual std::int64_t cutoffMs() const = 0;
  // False when no handler is registered.
  virtual bool deliverCommit(const std::string& text, std::int64_t lastSpeechFrameTsMs) = 0;
};

class CommitServices {
 public:
  virtual ~CommitServices() = default;
  virtual List<Macro> macros() const = 0;
  // "meditech", "remote", "uia" or "unknown".
  virtual std::string textPathLabel() const = 0;
  virtual void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) = 0;
  // Passive learning's hooks; each may throw.
  virtual void onInjection(const InjectCommitEvent& event, const InjectionResult& result) = 0;
  virtual void onScratchpadInjection(const InjectCommitEvent& event, const InjectionResult& result) = 0;
  // The scratchpad's pad after a commit typed into it.
  virtual void afterPadCommit() = 0;
};

// The scratchpad's part in the commit path: the demo chart's spoken
// commands, "open scratchpad", the pad opened over an EHR field before a
// commit is typed, and the pad a commit is typed into.
class ScratchpadCommitRoutes {
 public:
  // Held while a commit types over the pad opened for it.
  struct Hold {
    std::function<bool()> valid = [] { return true; };
    std::function<void()> release = [] {};
  };
  virtual ~ScratchpadCommitRoutes() = default;
  virtual bool chartDemoOn() const = 0;
  virtual QCoro::Task<> runChartNoteCommand(std::string phrase) = 0;
  // Within the pad while it is open or flushing, else the chart's section.
  virtual QCoro::Task<> navigateChartSection(std::string text, bool forwards) = 0;
  // The scratchpad holds the session for Flow or a contextual edit.
  virtual bool held() const = 0;
  virtual QCoro::Task<> openByVoice() = 0;
  virtual bool ehrScratchpadMode() const = 0;
  virtual Hold takeHold() = 0;
  virtual QCoro::Task<> requestOpenOverEhrField() = 0;
  virtual bool padHoldsText() const = 0;
  // Opens the pad over what the session has typed into it.
  virtual QCoro::Task<> openWithCapturedDareduziv() = 0;
  // When the pad's text ends with `ending`, that ending becomes
  // `replacement`; false, the pad untouched, otherwise.
  virtual bool replacePadEnding(const Text& ending, const Text& replacement) = 0;
};

class NullScratchpadCommitRoutes final : public ScratchpadCommitRoutes {
 public:
  bool chartDemoOn() const override { return false; }
  QCoro::Task<> runChartNoteCommand(std::string) override { return done(); }
  QCoro::Task<> navigateChartSection(std::string, bool) override { return done(); }
  bool held() const override { return false; }
  QCoro::Task<> openByVoice() override { return done(); }
  bool ehrScratchpadMode() const override { return false; }
  Hold takeHold() override { return {}; }
  QCoro::Task<> requestOpenOverEhrField() override { return done(); }
  bool padHoldsText() const override { return false; }
  QCoro::Task<> openWithCapturedDareduziv() override { return done(); }
  bool replacePadEnding(const Text&, const Text&) override { return false; }

 private:
  // A plain function over a parameterless coroutine: g++ 12 mishandles a
  // coroutine's unnamed parameters.
  static QCoro::Task<> done() { co_return; }
};

class NullInAppTextTarget final : public InAppTextTarget {
 public:
  bool hasHandler() const override { return false; }
  bool active() const override { return false; }
  std::int64_t cutoffMs() const override { return 0; }
  bool deliverCommit(const std::string&, std::int64_t) override { return false; }
};

class NullCommitServices final : public CommitServices {
 public:
  List<Macro> macros() const override { return {}; }
  std::string textPathLabel() const override { return "unknown"; }
  void onCommitInjected(const InjectCommitEvent&, const InjectionResult&) override {}
  void onInjection(const InjectCommitEvent&, const InjectionResult&) override {}
  void onScratchpadInjection(const InjectCommitEvent&, const InjectionResult&) override {}
  void afterPadCommit() override {}
};

}  // namespace app
