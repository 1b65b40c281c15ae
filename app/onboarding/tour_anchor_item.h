#pragma once
// The tour anchors as the screens' QML uses them (Ovelin.Shell's
// TourAnchor and the TourAnchors singleton). A TourAnchor sits inside the
// element a tour step points at (or names it as its target) under an
// anchor id; while a tour runs it enters the engine's anchor registry one
// frame after the tour started or its page showed again, and the tour
// layer measures the element through the registry. A hidden page (a
// branch or route not shown) hides its anchors.
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include "app/onboarding/tour_anchors.h"

namespace app {

// One per QML engine: the registry, whether a tour runs (the tour layer
// sets it), and the measures the layer asks for.
class TourAnchorRegistryView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool tourActive READ tourActive WRITE setTourActive NOTIFY tourActiveChanged)
  Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

 public:
  explicit TourAnchorRegistryView(QObject* parent = nullptr);
  ~TourAnchorRegistryView() override;

  WalkthroughAnchorRegistry& registry() { return *registry_; }
  // Shared with the anchors, which may outlive the singleton.
  std::shared_ptr<WalkthroughAnchorRegistry> sharedRegistry() { return registry_; }
  bool tourActive() const { return tourActive_; }
  void setTourActive(bool on);
  int revision() const { return static_cast<int>(registry_->revision()); }

  // The anchor's rectangle in the window, cut to the scroll area that
  // holds it; empty while the anchor is not in the registry.
  Q_INVOKABLE QRectF rectOf(const QString& anchorId);
  // The scroll area (a Flickable) holding the attached anchor, if any.
  Q_INVOKABLE QQuickItem* flickableOf(const QString& anchorId);
  // The attached anchor's element in `item`'s coordinates; empty while
  // the anchor is not in the registry.
  Q_INVOKABLE QRectF rectIn(const QString& anchorId, QQuickItem* item);

  // The element an attached anchor measures, or none.
  Q_INVOKABLE QQuickItem* elementOf(const QString& anchorId);
  void attach(const QString& anchorId, QQuickItem* element);
  void detach(const QString& anchorId, const QQuickItem* element);

 signals:
  void tourActiveChanged();
  void revisionChanged();

 private:
  std::shared_ptr<WalkthroughAnchorRegistry> registry_ = std::make_shared<WalkthroughAnchorRegistry>();
  uiruntime::ListenerId listener_{};
  bool tourActive_ = false;
  // The element each attached id measures.
  std::map<QString, QPointer<QQuickItem>> elements_;
};

// The nearest Flickable holding `item`, or none.
QQuickItem* enclosingFlickable(QQuickItem* item);

class TourAnchorItem : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QString anchorId READ anchorId WRITE setAnchorId NOTIFY anchorIdChanged)
  // The element measured; its parent item unless set.
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)

 public:
  explicit TourAnchorItem(QQuickItem* parent = nullptr);
  ~TourAnchorItem() override;

  QString anchorId() const { return anchorId_; }
  void setAnchorId(const QString& id);
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* item);
  bool attached() const { return state_ && state_->attached(); }

 signals:
  void anchorIdChanged();
  void targetChanged();
  void attachedChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QQuickItem* measured() const;
  TourAnchorRegistryView* registryView();
  void remake();
  void build();
  void afterFrame(std::function<void()> callback);
  std::optional<TourRect> measureElement();

  QString anchorId_;
  QPointer<QQuickItem> target_;
  QPointer<TourAnchorRegistryView> view_;
  // Kept while the state lives: the state lets go of its key in it.
  std::shared_ptr<WalkthroughAnchorRegistry> registry_;
  std::unique_ptr<TourAnchorState> state_;
  bool complete_ = false;
  QMetaObject::Connection targetVisible_;
};

// Registers both under Ovelin.Shell; the singleton's type id is kept for
// the anchors to find it in their engine.
void registerTourAnchorTypes();

}  // namespace app
