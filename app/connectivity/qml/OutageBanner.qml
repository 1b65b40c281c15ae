import QtQuick
import Ovelin.Shell

// The main window's outage banner: the notice's words in an alert of its
// severity, the status-page action when the notice has an https link, and
// a close control unless the notice is persistent.
AlertBanner {
    id: outage

    // An OutageBannerModel; none, or a model showing nothing: no banner.
    property var model: null
    readonly property bool shown: model !== null && model.shown

    visible: shown
    width: 375
    type: shown ? model.alertType : "info"
    markGlyph: shown ? model.icon : ""
    title: shown ? model.message : ""
    actionLabel: shown ? model.actionLabel : ""
    actionHandler: shown && model.actionLabel !== "" ? () => outage.model.openStatusPage() : null
    closeHandler: shown && model.closable ? () => outage.model.close() : null
}
