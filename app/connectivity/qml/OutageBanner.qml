import QtQuick
import Ovelin.Shell

// The main window's outage banner: the notice's words in an alert of its
// severity, the status-page action when the notice has an https link, and
// a close control unless the notice is persistent. It slides in from above
// and out again over 500 ms, keeping the notice's words while it leaves.
AlertBanner {
    id: outage

    // An OutageBannerModel; none, or a model showing nothing: no banner.
    property var model: null
    readonly property bool shown: model !== null && model.shown
    // 0 in place, 1 fully above its place.
    property real slide: shown ? 0 : 1
    property string heldType: "info"
    property string heldGlyph: ""
    property string heldMessage: ""
    property string heldAction: ""
    property bool heldClosable: false

    function hold() {
        if (!shown)
            return
        heldType = model.alertType
        heldGlyph = model.icon
        heldMessage = model.message
        heldAction = model.actionLabel
        heldClosable = model.closable
    }
    onShownChanged: hold()
    Component.onCompleted: hold()
    Connections {
        target: outage.shown ? outage.model : null
        ignoreUnknownSignals: true
        function onChanged() { outage.hold() }
    }

    Behavior on slide {
        NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
    }

    visible: shown || slide < 1
    transform: Translate { y: -outage.slide * outage.height }
    width: 375
    type: shown ? model.alertType : heldType
    markGlyph: shown ? model.icon : heldGlyph
    title: shown ? model.message : heldMessage
    actionLabel: shown ? model.actionLabel : heldAction
    actionHandler: shown && model.actionLabel !== "" ? () => outage.model.openStatusPage() : null
    closeHandler: shown && model.closable ? () => outage.model.close() : (heldClosable && !shown ? () => {} : null)
}
