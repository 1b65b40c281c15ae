import QtQuick
import Ovelin.Shell

// A close control: a 20 px close glyph in the given colour, at least
// 24 x 24, centred in a 40 px wide slot, with the tooltip "Dismiss".
Item {
    id: slot

    property color iconColor: Styles.onSurface
    property var action: null

    objectName: "dismissIconButton"
    implicitWidth: 40
    implicitHeight: Math.max(24, button.implicitHeight)

    AppIconButton {
        id: button

        anchors.centerIn: parent
        width: Math.max(24, implicitWidth)
        height: Math.max(24, implicitHeight)
        icon: "\ue5cd"
        color: slot.iconColor
        size: "small"
        glyphSize: 20
        tooltip: "Dismiss"
        semanticLabel: "Dismiss"
        action: slot.action
    }
}
