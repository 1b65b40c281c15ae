import QtQuick
import Ovelin.Shell

// The assistant panel in the window's top-right corner, 48 px below the
// top. No backdrop: clicks beside it reach the page. Escape closes it.
FocusScope {
    id: popover

    property var closeHandler: null

    objectName: "assistantPopover"
    anchors.fill: parent
    z: 900
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: if (closeHandler !== null) closeHandler()

    Rectangle {
        objectName: "assistantPanel"
        anchors.right: parent.right
        y: 48
        width: Math.min(360, parent.width)
        height: Math.min(480, parent.height - 48)
        color: "#FFFFFF"
        border.color: Styles.divider
        radius: 8
        clip: true

        Text {
            x: 16
            y: 16
            text: "Assistant"
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        AppIconButton {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            icon: "\ue5cd"
            size: "small"
            tooltip: "Close"
            action: () => { if (popover.closeHandler !== null) popover.closeHandler() }
        }
        Column {
            x: 8
            y: 56
            width: parent.width - 16
            MenuActionRow { width: parent.width; icon: "\ue145"; label: "New Chat"; action: () => {} }
            MenuActionRow { width: parent.width; icon: "\ue872"; label: "Delete Chat"; iconColor: "#BB1411"; action: () => {} }
        }
    }
}
