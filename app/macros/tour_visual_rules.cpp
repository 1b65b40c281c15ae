/*
 * Forwards each QML call to the free function of the same name; the app:: prefix is needed, as the
 * bare name would find the member itself.
 */
#include "app/macros/tour_visual_rules.h"

#include "app/macros/tour_and_overlay_helpers.h"

namespace app {

double TourVisualRules::breatheOpacity(double value) const { return app::breatheOpacity(value); }

double TourVisualRules::ringSpread(double value) const { return app::ringSpread(value); }

double TourVisualRules::ringOpacity(double value) const { return app::ringOpacity(value); }

int TourVisualRules::countWords(const QString& text) const { return app::countWords(text.toStdU32String()); }

}  // namespace app
