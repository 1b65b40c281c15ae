/*
 * Turns the router's change signal into one boolean that is announced only when it flips.
 */
#include "app/shell/routing/route_states.h"

#include "app/shell/routing/app_router.h"

namespace app {

DiagnosticsRouteActive::DiagnosticsRouteActive(const AppRouter& router, QObject* parent)
    : QObject(parent), router_(router) {
  listener_ = connect(&router, &AppRouter::routeChanged, this, &DiagnosticsRouteActive::refresh);
  // Picks up the location that is already current, as the signal tells only of later changes.
  refresh();
}

DiagnosticsRouteActive::~DiagnosticsRouteActive() { disconnect(listener_); }

void DiagnosticsRouteActive::refresh() {
  const bool active = router_.hasLocation() && router_.locationPath() == QStringLiteral("/account/diagnostics");
  if (active == value_) return;
  value_ = active;
  emit valueChanged();
}

}  // namespace app
