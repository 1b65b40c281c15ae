#pragma once
// The app as the test-automation routes reach it: every service is looked
// up at request time (none while it does not exist, before sign-in or in a
// run without its feature), so a route always acts on what the app uses
// now.
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/dictation/dictation_seams.h"
#include "app/store/enums/overlay_enums.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"

namespace app {

class CannedContextualEditClassifier;
class CannedDocumentPostEditPort;
class CannedFlowMapper;
class DareduzivEditModes;
class DictationOverlay;
class PadBuffer;
class ScratchpadController;
class ContextualEditService;
class DareduzivSessionController;
class RecentEditLedger;
class TextAutomationSeam;
class TranscriptProcessor;
class VoiceCommandProcessor;

// The background post-edit as "POST /testcmd/bpe" drives it: told of a
// commit and a pause as the dictation tells it, its applied corrections
// heard.
class TestModePostEdit {
 public:
  virtual ~TestModePostEdit() = default;
  // The background-edit setting is on (and nothing else holds it off).
  virtual bool isEnabled() const = 0;
  virtual void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) = 0;
  virtual void onPauseEvent(const AudioPauseEvent& event) = 0;
  virtual Unsubscribe listenCorrections(std::function<void(const PostEditCorrections&)> listener) = 0;
};

class TestModeServices {
 public:
  virtual ~TestModeServices() = default;

  // The dictation controller: its state, sessions and commit path.
  virtual DareduzivSessionController* dictation() = 0;
  // The focused field's reads and writes.
  virtual TextAutomationSeam* automation() = 0;
  virtual VoiceCommandProcessor* voiceCommands() = 0;
  virtual RecentEditLedger* ledger() = 0;
  // The session's all-caps mode.
  virtual TranscriptProcessor* transcript() = 0;
  // The macro list voice-command detection reads.
  virtual List<Macro> voiceMacros() = 0;
  // The canned classifier of a test-mode run and the edit that asks it.
  virtual CannedContextualEditClassifier* cannedClassifier() = 0;
  virtual ContextualEditService* contextualEdit() = 0;
  // Flow and the contextual edit as the dictation runs them (their macros,
  // fill and undo records), and the canned mapping of a test-mode run.
  virtual DareduzivEditModes* editModes() = 0;
  virtual CannedFlowMapper* cannedFlowMapper() = 0;
  // The overlay as the dictation drives it.
  virtual DictationOverlay* overlay() = 0;
  // The scratchpad, its pad's buffer, and whether the overlay is shown.
  virtual ScratchpadController* scratchpad() = 0;
  virtual const PadBuffer* padBuffer() = 0;
  // Dictation goes into the pad's buffer now (the pad's target switch: on
  // while the pad is armed or open, off from a transfer's start).
  virtual bool padIsDictationTarget() = 0;
  virtual bool overlayVisible() = 0;
  // The flow state the overlay shows.
  virtual FlowOverlayState overlayFlowState() = 0;
  // The background post-edit, and the canned engine port it asks in a
  // test-mode run (none in any other run).
  virtual TestModePostEdit* postEdit() = 0;
  virtual CannedDocumentPostEditPort* cannedPostEditPort() = 0;
};

// The service a route cannot do without: a missing one fails the route.
template <class T>
T& required(T* service, const char* what) {
  if (service == nullptr) {
    throw std::runtime_error(std::string(what) + " is not available yet (no signed-in dictation)");
  }
  return *service;
}

}  // namespace app
