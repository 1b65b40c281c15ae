#pragma once
// The home screen's guides section as its screen reads it: the lessons the
// user has met and not completed (title, description, picture or icon and
// status) and whether it shows at all. Recomputed when the stored tour
// outcomes, the active tour or the dictation counts may have changed; a tap
// starts the lesson's tour, never while one runs.
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

#include "app/onboarding/tour_offers.h"

namespace app {

struct HomeGuidesDeps {
  TourProgressStore& progress;
  // What the offers read of the moment, whether a tour runs among it.
  std::function<TourOfferFacts()> facts;
  // A row's tap: the guide's tour started and its first page shown.
  std::function<void(DareduzivGuide)> start;
};

class HomeGuidesModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  // Each {guide, title, description, icon, art, status}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit HomeGuidesModel(HomeGuidesDeps deps);

  bool shown() const { return section_.shown; }
  bool enabled() const { return section_.enabled; }
  QVariantList rows() const;
  // A row's tap by the guide's member name; nothing for a guide the
  // section does not list, or while a tour runs.
  Q_INVOKABLE void start(const QString& guide);
  // Computed again; `changed` when the section differs.
  void refresh();

 signals:
  void changed();

 private:
  HomeGuidesDeps deps_;
  HomeGuidesSection section_;
};

}  // namespace app
