/*
 * Holds the tour layer's inputs for QML and turns the computed layer into Qt types. Most setters
 * store a value in inputs_ and call rebuild(), which computes layer_ and footer_ anew and emits
 * changed(); the getters then read those results, giving an empty string, an empty rectangle or
 * zero where a value is absent. The EHR target stands apart: the layer does not depend on it, so
 * its texts are worked out on each read and setting it only emits changed().
 */
#include "app/onboarding/tour_layer_view.h"

#include "app/onboarding/bold_markup.h"
#include "app/onboarding/ehr_start_texts.h"
#include "app/onboarding/tour_anchor_item.h"
#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

QString q(TextView text) { return QString::fromStdString(toUtf8(text)); }

}  // namespace

void TourLayerView::setTourId(const QString& id) {
  if (id == tourId_) return;
  tourId_ = id;
  // An unknown id leaves tour_ without a value, and rebuild() then gives an empty layer. The step
  // indexes are not reset here and carry over to the new tour until they are set.
  tour_ = findTourById(toText(id.toStdString()));
  rebuild();
}

void TourLayerView::setStepIndex(int index) {
  inputs_.stepIndex = index;
  // The furthest step only rises here: setting 3 and then 1 leaves it at 3, so the user who went
  // back may go forward freely.
  if (inputs_.furthestStepIndex < index) inputs_.furthestStepIndex = index;
  rebuild();
}

void TourLayerView::setFurthestStepIndex(int index) {
  // Taken as given, so unlike setStepIndex this can also lower the value, for instance when a tour
  // starts over.
  inputs_.furthestStepIndex = index;
  rebuild();
}

QRectF TourLayerView::anchorRect() const {
  if (!inputs_.anchorRectangle) return {};
  const TourRect& r = *inputs_.anchorRectangle;
  return QRectF(r.left, r.top, r.width(), r.height());
}

// A rectangle set now was measured for the step showing now.
void TourLayerView::setAnchorRect(const QRectF& rect) {
  const std::optional<Text> stepNow = layer_.step ? std::optional<Text>((*layer_.step)->id) : std::nullopt;
  // An empty rectangle, meaning no width or no height, changes nothing if none is stored. Any
  // other is skipped only when both the rectangle and its step are the same: an equal rectangle at
  // a new step must go through, or it would keep the old step's id and the new step would get no
  // hole.
  if (rect.isEmpty() ? !inputs_.anchorRectangle
                     : inputs_.anchorRectangle && rect == anchorRect() && inputs_.anchorRectangleStepId == stepNow) {
    return;
  }
  if (rect.isEmpty()) {
    inputs_.anchorRectangle.reset();
    inputs_.anchorRectangleStepId.reset();
  } else {
    inputs_.anchorRectangle = TourRect{rect.left(), rect.top(), rect.right(), rect.bottom()};
    // Without a step showing, the rectangle is stored untagged, and rebuild() tags it once a step
    // appears.
    inputs_.anchorRectangleStepId = layer_.step ? std::optional<Text>((*layer_.step)->id) : std::nullopt;
  }
  rebuild();
}

QPointF TourLayerView::modalCardPosition(double hostWidth, double hostHeight, double cardWidth,
                                         double cardHeight) const {
  const TourCardOrigin origin = placeModalCard(layer_, inputs_.anchorRectangle, inputs_.anchorRectangleStepId,
                                               hostWidth, hostHeight, cardWidth, cardHeight);
  return QPointF(origin.x, origin.y);
}

// Null before a registry is set and again once the registry object is destroyed, because a
// QPointer holds it; the view does not own it.
QObject* TourLayerView::anchorRegistry() const { return anchorRegistry_.data(); }

void TourLayerView::setAnchorRegistry(QObject* registry) {
  // The cast gives null for a null pointer and for an object of another type, so either one clears
  // the registry.
  TourAnchorRegistryView* next = qobject_cast<TourAnchorRegistryView*>(registry);
  if (next == anchorRegistry_) return;
  anchorRegistry_ = next;
  emit anchorRegistryChanged();
}

bool TourLayerView::anchorMeasurable() const {
  if (anchorRegistry_.isNull() || !layer_.trackedAnchorId) return false;
  // Asks the registry for the current rectangle, not the one stored in inputs_, so this can be
  // true before setAnchorRect was ever called.
  const QRectF rect = anchorRegistry_->rectOf(q(*layer_.trackedAnchorId));
  return rect.width() > 0 && rect.height() > 0;
}

void TourLayerView::setPracticeRevealed(bool on) {
  inputs_.practiceRevealed = on;
  rebuild();
}

void TourLayerView::setMicrophonePresent(bool on) {
  inputs_.microphonePresent = on;
  rebuild();
}

void TourLayerView::setMacroPracticeComplete(bool on) {
  inputs_.macroPracticeComplete = on;
  rebuild();
}

void TourLayerView::setFlowPracticeFinished(bool on) {
  inputs_.flowPracticeFinished = on;
  rebuild();
}

void TourLayerView::rebuild() {
  // The inputs only borrow a pointer into tour_, so it is set again on every build; a change of
  // tour_ must be followed by rebuild() before the inputs are used.
  inputs_.tour = tour_ ? &*tour_ : nullptr;
  layer_ = tourLayerFor(inputs_);
  // The rectangle belongs to the step it was measured for.
  if (layer_.step && inputs_.anchorRectangle && !inputs_.anchorRectangleStepId) {
    // The rectangle came while no step was showing. The first build finds the step, the tag is
    // added, and the second build can then cut the hole, which needs a matching id.
    inputs_.anchorRectangleStepId = (*layer_.step)->id;
    layer_ = tourLayerFor(inputs_);
  }
  // Built after the layer, since the last-step, finish and advance flags come from it.
  footer_ = layer_.step ? coachmarkFooter(*layer_.step, layer_.isLastCoachmark, layer_.finishEnabled,
                                          layer_.mayAdvance, layer_.canGoBack)
                        : CoachmarkFooter{};
  emit changed();
}

QString TourLayerView::stepId() const { return layer_.step ? q((*layer_.step)->id) : QString(); }
QString TourLayerView::routePath() const { return q(inputs_.routePath); }

void TourLayerView::setRoutePath(const QString& path) {
  const Text next = toText(path.toStdString());
  // The same path again emits nothing.
  if (next == inputs_.routePath) return;
  inputs_.routePath = next;
  rebuild();
}

QString TourLayerView::scrolledStepId() const {
  return inputs_.scrolledStepId ? q(*inputs_.scrolledStepId) : QString();
}

void TourLayerView::setScrolledStepId(const QString& stepId) {
  inputs_.scrolledStepId = stepId.isEmpty() ? std::nullopt : std::optional<Text>(toText(stepId.toStdString()));
  // Both are cleared together: a rectangle left without its id would be tagged by rebuild() as
  // measured for the current step, and the hole would show at the place from before the scroll.
  // Until the next setAnchorRect there is no hole.
  inputs_.anchorRectangle.reset();
  inputs_.anchorRectangleStepId.reset();
  rebuild();
}

bool TourLayerView::scrollsIntoView() const {
  // The same two conditions under which tourLayerFor holds back the hole until the scroll is
  // reported.
  return layer_.step && (*layer_.step)->scrollIntoView && !(*layer_.step)->anchorId.empty();
}

QString TourLayerView::anchorId() const { return layer_.trackedAnchorId ? q(*layer_.trackedAnchorId) : QString(); }

QRectF TourLayerView::hole() const {
  if (!layer_.hole) return {};
  return QRectF(layer_.hole->left, layer_.hole->top, layer_.hole->width(), layer_.hole->height());
}

QString TourLayerView::highlight() const {
  if (!layer_.step) return {};
  // Every highlight other than ring reads as "breathe".
  return (*layer_.step)->spotlightHighlight == SpotlightHighlight::ring ? QStringLiteral("ring")
                                                                        : QStringLiteral("breathe");
}

QString TourLayerView::practice() const {
  switch (layer_.practice) {
    case TourPracticeKind::scratchpad:
      return QStringLiteral("scratchpad");
    case TourPracticeKind::macro:
      return QStringLiteral("macro");
    case TourPracticeKind::flow:
      return QStringLiteral("flow");
    case TourPracticeKind::none:
      break;
  }
  return {};
}

QString TourLayerView::card() const {
  switch (layer_.card) {
    case TourLayerCard::ehrStart:
      return QStringLiteral("ehrStart");
    case TourLayerCard::modal:
      return QStringLiteral("modal");
    case TourLayerCard::coachmark:
      return QStringLiteral("coachmark");
    case TourLayerCard::none:
      break;
  }
  return {};
}

QString TourLayerView::title() const { return layer_.step ? q((*layer_.step)->title) : QString(); }

QString TourLayerView::bodyHtml() const {
  if (!layer_.step) return {};
  // The example macro's copy goes in first and the bold markup is converted afterwards, so the
  // conversion sees the final text.
  const WalkthroughStep shown = applyMacroCopy(OnboardingMacroExample(), *layer_.step);
  return boldMarkupHtml(q(shown->body));
}

QString TourLayerView::subtextHtml() const {
  if (!layer_.step) return {};
  const WalkthroughStep shown = applyMacroCopy(OnboardingMacroExample(), *layer_.step);
  return boldMarkupHtml(q(shown->subtext));
}

QString TourLayerView::imageAsset() const { return layer_.step ? q((*layer_.step)->imageAsset) : QString(); }

double TourLayerView::imageHeight() const {
  // Zero stands for a step that gives no height.
  return layer_.step && (*layer_.step)->imageHeight ? *(*layer_.step)->imageHeight : 0;
}

QString TourLayerView::partLabel() const {
  // Part 2 of 3 reads "Part 2/3". Without a step the layer's defaults give "Part 1/0".
  return QStringLiteral("Part %1/%2").arg(layer_.partNumber).arg(layer_.partCount);
}

QString TourLayerView::ctaLabel() const {
  return layer_.step && (*layer_.step)->ctaLabel ? q(*(*layer_.step)->ctaLabel) : QString();
}

QString TourLayerView::primaryLabel() const { return footer_.primaryLabel ? q(*footer_.primaryLabel) : QString(); }

QString TourLayerView::secondaryLabel() const {
  // A coachmark follows the footer, which may have left the label out; the other cards show the
  // step's own label unchanged.
  if (layer_.card == TourLayerCard::coachmark) return footer_.secondaryLabel ? q(*footer_.secondaryLabel) : QString();
  return layer_.step && (*layer_.step)->secondaryLabel ? q(*(*layer_.step)->secondaryLabel) : QString();
}

QString TourLayerView::caret() const {
  const CaretCorner corner = layer_.step ? (*layer_.step)->caret : CaretCorner::topLeft;
  // The length is passed with the pointer, so the name needs no terminating null.
  return QString::fromLatin1(memberName(corner).data(), static_cast<int>(memberName(corner).size()));
}

bool TourLayerView::placeBeside() const { return layer_.step && (*layer_.step)->placeBeside; }

bool TourLayerView::alignBesideBottom() const { return layer_.step && (*layer_.step)->alignBesideBottom; }

bool TourLayerView::anchorMeasured() const {
  // Looks at the stored rectangle and its step id, where anchorMeasurable() asks the registry.
  return layer_.step && inputs_.anchorRectangle && inputs_.anchorRectangleStepId == (*layer_.step)->id;
}

void TourLayerView::setEhrTarget(const QString& readiness, const QString& name, bool suggestsExtension,
                                 bool nothingOpen, bool opensSignInPage, bool opensDefaultBrowser) {
  // Goes through the overload below, so a call from QML that changes nothing emits nothing either.
  setEhrTarget(EhrTarget({.readiness = memberByName<EhrReadiness>(readiness.toStdString())
                                            .value_or(EhrReadiness::browserOrUnknown),
                           .name = toText(name.toStdString()),
                           .suggestsMeditechExtension = suggestsExtension,
                           .nothingOpen = nothingOpen,
                           .opensSignInPage = opensSignInPage,
                           .opensDefaultBrowser = opensDefaultBrowser}));
}

void TourLayerView::setEhrTarget(EhrTarget target) {
  // The layer and footer do not use the target, so a new one needs the signal but no rebuild.
  if (target == ehrTarget_) return;
  ehrTarget_ = std::move(target);
  emit changed();
}

QString TourLayerView::ehrTitle() const {
  return layer_.step ? q(ehrStepTexts(*layer_.step, ehrTarget_)->title) : QString();
}

QString TourLayerView::ehrBody() const {
  return layer_.step ? q(ehrStepTexts(*layer_.step, ehrTarget_)->body) : QString();
}

QString TourLayerView::ehrStatusLine() const {
  const std::optional<Text> line = ehrStatusMessage(ehrTarget_);
  return line ? q(*line) : QString();
}

QString TourLayerView::ehrHint() const {
  const std::optional<Text> hint = ehrTryHint(ehrTarget_);
  return hint ? q(*hint) : QString();
}

bool TourLayerView::ehrExtensionLink() const { return ehrExtensionLinkShown(ehrTarget_); }

QString TourLayerView::ehrPrimaryLabel() const {
  // The target's own start label wins and needs no step; after it comes the label from the step's
  // EHR texts, then an empty string.
  if (const std::optional<Text> label = ehrStartLabel(ehrTarget_)) return q(*label);
  if (!layer_.step) return {};
  const std::optional<Text> cta = ehrStepTexts(*layer_.step, ehrTarget_)->ctaLabel;
  return cta ? q(*cta) : QString();
}

// Enabled exactly when the target has a start action, whatever the label says.
bool TourLayerView::ehrPrimaryEnabled() const { return ehrStartAction(ehrTarget_).has_value(); }

}  // namespace app
