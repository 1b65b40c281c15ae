#pragma once
// The tour layer as its QML reads it (Ovelin.Shell's TourLayerView): set
// the tour, the step and what the host knows (the anchor's rectangle, the
// practice's reveal and completion), read what to draw.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

#include "app/onboarding/tour_layer.h"

namespace app {

class TourAnchorRegistryView;

class TourLayerView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString tourId READ tourId WRITE setTourId NOTIFY changed)
  Q_PROPERTY(int stepIndex READ stepIndex WRITE setStepIndex NOTIFY changed)
  Q_PROPERTY(int furthestStepIndex READ furthestStepIndex WRITE setFurthestStepIndex NOTIFY changed)
  Q_PROPERTY(QRectF anchorRect READ anchorRect WRITE setAnchorRect NOTIFY changed)
  // The step whose anchor has been scrolled into view.
  Q_PROPERTY(QString scrolledStepId READ scrolledStepId WRITE setScrolledStepId NOTIFY changed)
  // The current route's path (a macro open in the editor lets the step
  // that waits for one move on).
  Q_PROPERTY(QString routePath READ routePath WRITE setRoutePath NOTIFY changed)
  Q_PROPERTY(bool practiceRevealed READ practiceRevealed WRITE setPracticeRevealed NOTIFY changed)
  Q_PROPERTY(bool microphonePresent READ microphonePresent WRITE setMicrophonePresent NOTIFY changed)
  Q_PROPERTY(bool macroPracticeComplete READ macroPracticeComplete WRITE setMacroPracticeComplete NOTIFY changed)
  Q_PROPERTY(bool flowPracticeFinished READ flowPracticeFinished WRITE setFlowPracticeFinished NOTIFY changed)
  // The window's anchor registry (TourAnchors), through which the layer
  // measures the step's anchor.
  Q_PROPERTY(QObject* anchorRegistry READ anchorRegistry WRITE setAnchorRegistry NOTIFY anchorRegistryChanged)

  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(QString stepId READ stepId NOTIFY changed)
  Q_PROPERTY(QString anchorId READ anchorId NOTIFY changed)
  // The step's anchor is scrolled into view before its hole shows.
  Q_PROPERTY(bool scrollsIntoView READ scrollsIntoView NOTIFY changed)
  Q_PROPERTY(bool dim READ dim NOTIFY changed)
  Q_PROPERTY(bool blurBehind READ blurBehind NOTIFY changed)
  Q_PROPERTY(bool hasHole READ hasHole NOTIFY changed)
  Q_PROPERTY(QRectF hole READ hole NOTIFY changed)
  Q_PROPERTY(QString highlight READ highlight NOTIFY changed)
  Q_PROPERTY(bool barrierPassesHole READ barrierPassesHole NOTIFY changed)
  Q_PROPERTY(bool tapTarget READ tapTarget NOTIFY changed)
  // Escape leaves the tour: a step is drawn and it does not wait for the
  // user's microphone pick (Escape then closes the microphone menu).
  Q_PROPERTY(bool escapeLeaves READ escapeLeaves NOTIFY changed)
  Q_PROPERTY(QString practice READ practice NOTIFY changed)
  Q_PROPERTY(bool practiceVisible READ practiceVisible NOTIFY changed)
  Q_PROPERTY(QString card READ card NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString bodyHtml READ bodyHtml NOTIFY changed)
  Q_PROPERTY(QString subtextHtml READ subtextHtml NOTIFY changed)
  Q_PROPERTY(QString imageAsset READ imageAsset NOTIFY changed)
  Q_PROPERTY(double imageHeight READ imageHeight NOTIFY changed)
  Q_PROPERTY(QString partLabel READ partLabel NOTIFY changed)
  Q_PROPERTY(int dotCount READ dotCount NOTIFY changed)
  Q_PROPERTY(int currentDot READ currentDot NOTIFY changed)
  Q_PROPERTY(QString ctaLabel READ ctaLabel NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed)
  Q_PROPERTY(bool secondaryAsLink READ secondaryAsLink NOTIFY changed)
  Q_PROPERTY(bool showPrevious READ showPrevious NOTIFY changed)
  // The step's card placement: the caret corner ("topLeft", "topRight",
  // "bottomLeft", "bottomRight"), beside the anchor, and aligned with the
  // anchor's bottom there.
  Q_PROPERTY(QString caret READ caret NOTIFY changed)
  Q_PROPERTY(bool placeBeside READ placeBeside NOTIFY changed)
  Q_PROPERTY(bool alignBesideBottom READ alignBesideBottom NOTIFY changed)
  // The anchor's rectangle was measured for the step showing now.
  Q_PROPERTY(bool anchorMeasured READ anchorMeasured NOTIFY changed)
  // The EHR tour's start dialog, for the target set last.
  Q_PROPERTY(QString ehrTitle READ ehrTitle NOTIFY changed)
  Q_PROPERTY(QString ehrBody READ ehrBody NOTIFY changed)
  Q_PROPERTY(QString ehrStatusLine READ ehrStatusLine NOTIFY changed)
  Q_PROPERTY(QString ehrHint READ ehrHint NOTIFY changed)
  Q_PROPERTY(bool ehrExtensionLink READ ehrExtensionLink NOTIFY changed)
  Q_PROPERTY(QString ehrPrimaryLabel READ ehrPrimaryLabel NOTIFY changed)
  Q_PROPERTY(bool ehrPrimaryEnabled READ ehrPrimaryEnabled NOTIFY changed)

 public:
  using QObject::QObject;

  Q_INVOKABLE double coachmarkWidth(double screenWidth) const { return app::coachmarkWidth(screenWidth); }
  // The top-left corner of a modal or EHR start card of that size.
  Q_INVOKABLE QPointF modalCardPosition(double hostWidth, double hostHeight, double cardWidth,
                                        double cardHeight) const;
  // `readiness` by its name ("ready", "citrixReconnect", ...); an unknown
  // name reads as "browserOrUnknown".
  Q_INVOKABLE void setEhrTarget(const QString& readiness, const QString& name, bool suggestsExtension,
                                bool nothingOpen, bool opensSignInPage, bool opensDefaultBrowser);
  void setEhrTarget(EhrTarget target);
  const EhrTarget& ehrTarget() const { return ehrTarget_; }

  QString tourId() const { return tourId_; }
  void setTourId(const QString& id);
  int stepIndex() const { return static_cast<int>(inputs_.stepIndex); }
  void setStepIndex(int index);
  int furthestStepIndex() const { return static_cast<int>(inputs_.furthestStepIndex); }
  void setFurthestStepIndex(int index);
  QRectF anchorRect() const;
  // Unchanged for the step showing, nothing is built again.
  void setAnchorRect(const QRectF& rect);
  QString routePath() const;
  void setRoutePath(const QString& path);
  QString scrolledStepId() const;
  // The scroll ended: the rectangle measured before it is dropped.
  void setScrolledStepId(const QString& stepId);
  bool practiceRevealed() const { return inputs_.practiceRevealed; }
  void setPracticeRevealed(bool on);
  bool microphonePresent() const { return inputs_.microphonePresent; }
  void setMicrophonePresent(bool on);
  bool macroPracticeComplete() const { return inputs_.macroPracticeComplete; }
  void setMacroPracticeComplete(bool on);
  bool flowPracticeFinished() const { return inputs_.flowPracticeFinished; }
  void setFlowPracticeFinished(bool on);

  QObject* anchorRegistry() const;
  void setAnchorRegistry(QObject* registry);
  // The anchor the layer tracks can be measured now: it is in the
  // registry with a rectangle that has an area.
  bool anchorMeasurable() const;

  bool empty() const { return layer_.empty; }
  QString stepId() const;
  QString anchorId() const;
  bool scrollsIntoView() const;
  bool dim() const { return layer_.dim; }
  bool blurBehind() const { return layer_.blurBehind; }
  bool hasHole() const { return layer_.hole.has_value(); }
  // A spotlit step that cannot go on without its anchor's hole.
  bool needsAnchor() const { return layer_.needsAnchor; }
  QRectF hole() const;
  QString highlight() const;
  bool barrierPassesHole() const { return layer_.barrierPassesHole; }
  bool tapTarget() const { return layer_.tapTarget; }
  bool escapeLeaves() const { return !layer_.empty && !layer_.microphoneWatcher; }
  QString practice() const;
  bool practiceVisible() const { return layer_.practiceVisible; }
  QString card() const;
  QString title() const;
  QString bodyHtml() const;
  QString subtextHtml() const;
  QString imageAsset() const;
  double imageHeight() const;
  QString partLabel() const;
  int dotCount() const { return layer_.dotCount; }
  int currentDot() const { return layer_.currentDot; }
  QString ctaLabel() const;
  QString primaryLabel() const;
  bool primaryEnabled() const { return footer_.primaryEnabled; }
  QString secondaryLabel() const;
  bool secondaryAsLink() const { return footer_.secondaryAsLink; }
  bool showPrevious() const { return footer_.showPrevious; }
  QString caret() const;
  bool placeBeside() const;
  bool alignBesideBottom() const;
  bool anchorMeasured() const;
  QString ehrTitle() const;
  QString ehrBody() const;
  QString ehrStatusLine() const;
  QString ehrHint() const;
  bool ehrExtensionLink() const;
  QString ehrPrimaryLabel() const;
  bool ehrPrimaryEnabled() const;

 signals:
  void changed();
  void anchorRegistryChanged();

 private:
  void rebuild();

  QString tourId_;
  std::optional<WalkthroughTour> tour_;
  TourLayerInputs inputs_;
  TourLayer layer_;
  CoachmarkFooter footer_;
  EhrTarget ehrTarget_;
  QPointer<TourAnchorRegistryView> anchorRegistry_;
};

}  // namespace app
