#include "app/onboarding/tour_anchor_item.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace app {
namespace {

int registryTypeId = -1;

TourRect tourRect(const QRectF& r) { return TourRect{r.left(), r.top(), r.right(), r.bottom()}; }

QRectF qRect(const TourRect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }

}  // namespace

TourAnchorRegistryView::TourAnchorRegistryView(QObject* parent) : QObject(parent) {
  listener_ = registry_->listen([this] { emit revisionChanged(); });
}

TourAnchorRegistryView::~TourAnchorRegistryView() { registry_->unlisten(listener_); }

void TourAnchorRegistryView::setTourActive(bool on) {
  if (on == tourActive_) return;
  tourActive_ = on;
  emit tourActiveChanged();
}

QRectF TourAnchorRegistryView::rectOf(const QString& anchorId) {
  const std::optional<TourRect> rect = registry_->keyFor(toText(anchorId.toStdString())).measure();
  return rect ? qRect(*rect) : QRectF();
}

QQuickItem* TourAnchorRegistryView::elementOf(const QString& anchorId) {
  const auto found = elements_.find(anchorId);
  if (found == elements_.end()) return nullptr;
  // Only while its anchor holds the key.
  if (!registry_->keyFor(toText(anchorId.toStdString())).held()) return nullptr;
  return found->second.data();
}

QQuickItem* TourAnchorRegistryView::flickableOf(const QString& anchorId) {
  QQuickItem* element = elementOf(anchorId);
  return element != nullptr ? enclosingFlickable(element) : nullptr;
}

QRectF TourAnchorRegistryView::rectIn(const QString& anchorId, QQuickItem* item) {
  QQuickItem* element = elementOf(anchorId);
  if (element == nullptr || item == nullptr) return {};
  return element->mapRectToItem(item, QRectF(0, 0, element->width(), element->height()));
}

void TourAnchorRegistryView::attach(const QString& anchorId, QQuickItem* element) { elements_[anchorId] = element; }

void TourAnchorRegistryView::detach(const QString& anchorId, const QQuickItem* element) {
  const auto found = elements_.find(anchorId);
  if (found != elements_.end() && found->second.data() == element) elements_.erase(found);
}

QQuickItem* enclosingFlickable(QQuickItem* item) {
  for (QQuickItem* at = item != nullptr ? item->parentItem() : nullptr; at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickFlickable")) return at;
  }
  return nullptr;
}

TourAnchorItem::TourAnchorItem(QQuickItem* parent) : QQuickItem(parent) {}

TourAnchorItem::~TourAnchorItem() {
  if (view_ && state_) view_->detach(anchorId_, measured());
  state_.reset();
}

void TourAnchorItem::setAnchorId(const QString& id) {
  if (id == anchorId_) return;
  anchorId_ = id;
  emit anchorIdChanged();
  remake();
}

void TourAnchorItem::setTarget(QQuickItem* item) {
  if (item == target_) return;
  target_ = item;
  emit targetChanged();
  remake();
}

QQuickItem* TourAnchorItem::measured() const { return target_ ? target_.data() : parentItem(); }

TourAnchorRegistryView* TourAnchorItem::registryView() {
  if (view_) return view_;
  QQmlEngine* engine = qmlEngine(this);
  if (engine == nullptr || registryTypeId < 0) return nullptr;
  view_ = engine->singletonInstance<TourAnchorRegistryView*>(registryTypeId);
  if (view_) {
    registry_ = view_->sharedRegistry();
    connect(view_, &TourAnchorRegistryView::tourActiveChanged, this, &TourAnchorItem::build);
  }
  return view_;
}

void TourAnchorItem::componentComplete() {
  QQuickItem::componentComplete();
  complete_ = true;
  remake();
}

void TourAnchorItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (!complete_) return;
  if (change == ItemVisibleHasChanged) build();
  if (change == ItemParentHasChanged && !target_) remake();
}

// A new id or element starts the anchor afresh: the old one leaves the
// registry.
void TourAnchorItem::remake() {
  if (!complete_) return;
  TourAnchorRegistryView* view = registryView();
  if (view == nullptr) return;
  const bool wasAttached = attached();
  state_.reset();
  disconnect(targetVisible_);
  if (wasAttached) emit attachedChanged();
  if (anchorId_.isEmpty() || measured() == nullptr) return;
  // The target's visibility follows its pages' (a branch or route not shown).
  if (target_) targetVisible_ = connect(target_, &QQuickItem::visibleChanged, this, &TourAnchorItem::build);
  state_ = std::make_unique<TourAnchorState>(TourAnchorDeps{
      .registry = *registry_,
      .anchorId = toText(anchorId_.toStdString()),
      .afterFrame = [this](std::function<void()> callback) { afterFrame(std::move(callback)); },
      .requestRebuild = [this] { build(); },
      .measureChild = [this] { return measureElement(); },
  });
  build();
}

void TourAnchorItem::build() {
  if (!state_ || !view_) return;
  QQuickItem* element = measured();
  const bool shown = element != nullptr && element->isVisible() && isVisible();
  // A page not shown is covered; an anchor shown is on the current page.
  const std::optional<AnchorRoute> route =
      shown ? std::nullopt : std::optional<AnchorRoute>(AnchorRoute{.current = false, .active = false});
  const bool before = state_->attached();
  if (state_->build(view_->tourActive(), route)) {
    view_->attach(anchorId_, element);
  } else {
    view_->detach(anchorId_, element);
  }
  if (state_->attached() != before) emit attachedChanged();
}

void TourAnchorItem::afterFrame(std::function<void()> callback) {
  QQuickWindow* w = window();
  if (w == nullptr) {
    QTimer::singleShot(0, this, std::move(callback));
    return;
  }
  connect(w, &QQuickWindow::frameSwapped, this, std::move(callback),
          static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  w->update();
}

std::optional<TourRect> TourAnchorItem::measureElement() {
  QQuickItem* element = measured();
  if (element == nullptr || element->window() == nullptr || element->width() <= 0 || element->height() <= 0) {
    return std::nullopt;
  }
  const TourRect rect = tourRect(element->mapRectToScene(QRectF(0, 0, element->width(), element->height())));
  QQuickItem* flickable = enclosingFlickable(element);
  const std::optional<TourRect> area =
      flickable != nullptr
          ? std::optional<TourRect>(
                tourRect(flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()))))
          : std::nullopt;
  return visibleAnchorRect(rect, area);
}

void registerTourAnchorTypes() {
  registryTypeId = qmlRegisterSingletonType<TourAnchorRegistryView>(
      "Ovelin.Shell", 1, 0, "TourAnchors", [](QQmlEngine*, QJSEngine*) -> QObject* { return new TourAnchorRegistryView; });
  qmlRegisterType<TourAnchorItem>("Ovelin.Shell", 1, 0, "TourAnchor");
}

}  // namespace app
