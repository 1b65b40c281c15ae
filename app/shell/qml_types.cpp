// The module's C++ types that its screens import as Ovelin.Shell: the style
// tables and theme (one instance per QML engine) and the notice lifecycle.
// Registered when the application object exists (at once when the module is
// loaded into a running host).
#include <QCoreApplication>
#include <QQmlEngine>

#include "app/account/settings_shell_rules.h"
#include "app/shell/controls/app_dropdown_model.h"
#include "app/shell/controls/app_shortcuts.h"
#include "app/shell/controls/control_geometry.h"
#include "app/shell/controls/control_styles.h"
#include "app/shell/controls/hit_region_registry.h"
#include "app/shell/controls/link_texts.h"
#include "app/shell/controls/microphone_picker_model.h"
#include "app/shell/controls/notice_lifecycle.h"
#include "app/shell/controls/painted_items.h"
#include "app/shell/controls/rating_feedback_form_model.h"
#include "app/shell/controls/shared_control_rules.h"
#include "app/shell/controls/tour_card_layout_model.h"
#include "app/history/match_highlighter.h"
#include "app/history/line_fit.h"
#include "app/macros/macro_processing_shimmer.h"
#include "app/macros/pad_text_rendering.h"
#include "app/macros/tour_visual_rules.h"
#include "app/onboarding/tour_anchor_item.h"
#include "app/onboarding/tour_layer_view.h"
#include "app/voice_actions/voice_commands_model.h"

namespace {

// Makes the C++ classes known to QML under the names given as strings, which are what the screens
// write and may differ from the class: HitRegionRegistry is HitRegions, LevelBarsItem is
// LevelBars. Renaming a string therefore breaks the QML that uses it, while renaming a class does
// not. The registrations have to be done before an engine loads a screen that imports the module,
// or its types are not found.
void registerShellTypes() {
  // A singleton's factory runs when an engine first needs it, and that engine then owns and
  // deletes the object. It must return a new object on each call; one shared between engines would
  // be deleted by the first to go.
  qmlRegisterSingletonType<app::ControlStyles>("Ovelin.Shell", 1, 0, "Styles",
                                               [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                 return new app::ControlStyles;
                                               });
  // Types registered this way are created by QML, one object for each use in a screen, so the
  // class needs a constructor that takes no arguments.
  qmlRegisterType<app::NoticeLifecycle>("Ovelin.Shell", 1, 0, "NoticeLifecycle");
  qmlRegisterSingletonType<app::LinkTexts>("Ovelin.Shell", 1, 0, "LinkTexts",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new app::LinkTexts; });
  qmlRegisterSingletonType<app::ControlGeometry>(
      "Ovelin.Shell", 1, 0, "ControlGeometry", [](QQmlEngine*, QJSEngine*) -> QObject* { return new app::ControlGeometry; });
  // One registry for each engine means that all screens loaded by the same engine share it.
  qmlRegisterSingletonType<app::HitRegionRegistry>(
      "Ovelin.Shell", 1, 0, "HitRegions", [](QQmlEngine*, QJSEngine*) -> QObject* { return new app::HitRegionRegistry; });
  qmlRegisterSingletonType<app::SharedControlRules>(
      "Ovelin.Shell", 1, 0, "SharedControlRules", [](QQmlEngine*, QJSEngine*) -> QObject* { return new app::SharedControlRules; });
  qmlRegisterSingletonType<app::SettingsShellRules>(
      "Ovelin.Shell", 1, 0, "SettingsShellRules", [](QQmlEngine*, QJSEngine*) -> QObject* { return new app::SettingsShellRules; });
  qmlRegisterType<app::AppDropdownModel>("Ovelin.Shell", 1, 0, "AppDropdownModel");
  qmlRegisterType<app::AppShortcuts>("Ovelin.Shell", 1, 0, "AppShortcuts");
  qmlRegisterType<app::MicrophonePickerModel>("Ovelin.Shell", 1, 0, "MicrophonePickerModel");
  qmlRegisterType<app::RatingFeedbackFormModel>("Ovelin.Shell", 1, 0, "RatingFeedbackFormModel");
  qmlRegisterType<app::VoiceCommandsModel>("Ovelin.Shell", 1, 0, "VoiceCommandsModel");
  qmlRegisterType<app::TourCardLayoutModel>("Ovelin.Shell", 1, 0, "TourCardLayoutModel");
  qmlRegisterType<app::PadTextHighlighter>("Ovelin.Shell", 1, 0, "PadTextHighlighter");
  qmlRegisterType<app::MatchHighlighter>("Ovelin.Shell", 1, 0, "MatchHighlighter");
  qmlRegisterType<app::LineFit>("Ovelin.Shell", 1, 0, "LineFit");
  qmlRegisterType<app::MacroProcessingShimmer>("Ovelin.Shell", 1, 0, "MacroProcessingShimmer");
  qmlRegisterSingletonType<app::TourVisualRules>(
      "Ovelin.Shell", 1, 0, "TourVisualRules", [](QQmlEngine*, QJSEngine*) -> QObject* { return new app::TourVisualRules; });
  qmlRegisterType<app::LevelBarsItem>("Ovelin.Shell", 1, 0, "LevelBars");
  qmlRegisterType<app::UpCaretItem>("Ovelin.Shell", 1, 0, "UpCaret");
  qmlRegisterType<app::SpotlightItem>("Ovelin.Shell", 1, 0, "Spotlight");
  qmlRegisterType<app::TourLayerView>("Ovelin.Shell", 1, 0, "TourLayerView");
  // Called within the same start-up step, so whatever it registers is ready together with the
  // types listed here.
  app::registerTourAnchorTypes();
  qmlRegisterType<app::GradientRingItem>("Ovelin.Shell", 1, 0, "GradientRing");
  qmlRegisterType<app::GradientBorderItem>("Ovelin.Shell", 1, 0, "GradientBorder");
  qmlRegisterType<app::DiagonalGradientItem>("Ovelin.Shell", 1, 0, "DiagonalGradient");
}

}  // namespace

// Nothing calls registerShellTypes by name. The macro creates a static object that hands the
// function to Qt, so this object file has to be linked into the module for the registrations to
// happen.
Q_COREAPP_STARTUP_FUNCTION(registerShellTypes)
