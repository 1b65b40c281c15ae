import QtQuick
import QtQuick.Templates as T
import Ovelin.Shell

// The guided tours' "Previous": a text button as wide as it is given, at
// least 48 high, its label in the theme's secondary text colour on a
// radius-8 shape that only the pointer and the press tint.
T.AbstractButton {
    id: button

    readonly property string label: "Previous"
    // Called on a press; none: the button does nothing.
    property var pressAction: null

    function handleTap() {
        if (pressAction !== null)
            pressAction()
    }

    implicitWidth: Math.max(64, labelText.implicitWidth + 24)
    implicitHeight: 48
    focusPolicy: pressAction !== null ? Qt.TabFocus : Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.handleTap()
    onClicked: button.handleTap()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            button.handleTap()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 8
        color: button.down ? Qt.rgba(Styles.secondaryText.r, Styles.secondaryText.g, Styles.secondaryText.b, 0.12)
               : button.hovered || button.visualFocus
                 ? Qt.rgba(Styles.secondaryText.r, Styles.secondaryText.g, Styles.secondaryText.b, 0.08)
                 : "transparent"
    }
    contentItem: Text {
        id: labelText

        objectName: "label"
        text: button.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Styles.secondaryText
    }
}
