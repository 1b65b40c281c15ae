import QtQuick
import Ovelin.Shell

// The assistant panel in the window's top-right corner, 48 px below the
// top. No backdrop: clicks beside it reach the page. Escape closes it.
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

    AssistantPanel {
        anchors.right: parent.right
        y: 48
        width: Math.min(438, parent.width)
        height: Math.min(500, parent.height - 48)
        model: popover.model
        closeHandler: popover.closeHandler
    }
}
