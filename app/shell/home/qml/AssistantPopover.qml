import QtQuick
import Ovelin.Shell

// The assistant panel in the window's top-right corner, 48 px below the
// top, its card 16 px in from that box. No backdrop: clicks beside it reach the page. Escape closes it.
FocusScope {
    id: popover

    property var closeHandler: null
    property var model: null

    objectName: "assistantPopover"
    anchors.fill: parent
    z: 900
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: if (closeHandler !== null) closeHandler()

    // The card keeps 16 px of margin inside the placed box (right edge on
    // the window's, top 48 px down) and casts a soft shadow below it.
    RingShadow {
        objectName: "assistantPanelShadow"
        box: panel
        color: Qt.rgba(0, 0, 0, 0.16)
        offsetY: 8
        blur: 24
        rings: 6
    }
    AssistantPanel {
        id: panel

        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 48 + 16
        width: Math.min(438, parent.width - 32)
        height: Math.min(500, parent.height - 48 - 32)
        model: popover.model
        closeHandler: popover.closeHandler
    }
}
