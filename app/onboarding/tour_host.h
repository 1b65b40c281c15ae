#pragma once
// The tours as the main window's tour layer reads and works them (the
// shell's "tours"): the controller's tour and step handed to the layer's
// view, and the layer's buttons, taps and Escape handed back to the
// controller.
// While a step shows the scratchpad practice, the practice area owns the
// program's in-app text target: what the user dictates into its field is
// the practice's text, and the tour moves on once the speech settled or
// the step's phrase was said. Through the macro steps the macro practice
// owns it: saying the insert command moves the tour on, and the practice
// form's first value enables Finish.
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/onboarding/macro_practice.h"
#include "app/onboarding/practice_area.h"
#include "app/onboarding/tour_layer_view.h"

namespace app {

class InAppTextTargetRegistry;
class Scheduler;
class TourController;

struct TourHostDeps {
  TourController& controller;
  // The text carried between the practice steps.
  TourPracticeText& practiceText;
  // The program's in-app text target and the timers of the practice; with
  // either missing no practice takes dictation.
  InAppTextTargetRegistry* target = nullptr;
  Scheduler* scheduler = nullptr;
  // Milliseconds since the epoch.
  std::function<std::int64_t()> nowMs = [] { return std::int64_t{0}; };
};

class TourHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* view READ view CONSTANT)
  // The scratchpad practice's text.
  Q_PROPERTY(QString practiceText READ practiceText NOTIFY practiceChanged)
  // What the scratchpad practice left, shown above the macro practice.
  Q_PROPERTY(QString earlierText READ earlierText NOTIFY practiceChanged)
  // The macro practice's form once the macro is in: {text} runs and
  // {key, value, active} fields.
  Q_PROPERTY(QVariantList formSegments READ formSegments NOTIFY practiceChanged)

 public:
  explicit TourHost(TourHostDeps deps, QObject* parent = nullptr);
  ~TourHost() override;

  QObject* view() { return &view_; }
  TourLayerView& layerView() { return view_; }
  QString practiceText() const;
  QString earlierText() const;
  QVariantList formSegments() const;
  // After every change of the controller's state.
  void controllerChanged();

  Q_INVOKABLE void primary();
  Q_INVOKABLE void secondary();
  Q_INVOKABLE void previous();
  Q_INVOKABLE void close();
  Q_INVOKABLE void targetTapped();
  // The user typed in the practice field.
  Q_INVOKABLE void practiceEdited(const QString& text);
  // The user tapped the macro practice's field `index`.
  Q_INVOKABLE void fieldTapped(int index);

 signals:
  void practiceChanged();

 private:
  void syncPractice();
  // The controller's signal after the current call: a practice calls it
  // from inside a commit or a step change, and may go with the step.
  void signalLater(AdvanceSignal signal);
  void dropPractice();

  TourHostDeps deps_;
  TourLayerView view_;
  std::unique_ptr<ScratchpadPractice> scratchpad_;
  std::unique_ptr<MacroPracticeBoard> macro_;
  std::unique_ptr<PracticeArea> area_;
};

}  // namespace app
