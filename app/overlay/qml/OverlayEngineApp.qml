import QtQuick
import Ovelin.Shell

// The overlay engine's root: its screen on a transparent surface, drawn
// invisible while the window moves between the pill and the pad.
Item {
    id: root

    property QtObject model: null
    property bool movingBetweenViews: false

    objectName: "overlayEngineApp"

    OverlayScreen {
        anchors.fill: parent
        model: root.model
        opacity: root.movingBetweenViews ? 0 : 1
    }
    AppShortcuts { objectName: "appShortcuts" }
}
