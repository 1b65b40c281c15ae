import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ovelin.Shell

// The circular account entry: the user's initials on a pastel circle whose
// colour comes from the initials; always enabled, tooltip "Account".
T.Control {
    id: avatar

    property string initials
    property var action: null
    property bool selected: false
    readonly property bool focusHighlighted: visualFocus

    function handleTap() {
        if (action !== null)
            action()
    }

    focusPolicy: Qt.TabFocus
    implicitWidth: 40
    implicitHeight: 40
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: "Account"
    Accessible.selected: selected
    // A screen reader presses it as a click does.
    Accessible.onPressAction: avatar.handleTap()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            avatar.handleTap()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 6
        color: mouse.containsMouse ? "#F1F3FE" : "transparent"
        // The press's ink: the highlight while pressed and the ripple.
        Rectangle {
            objectName: "pressedHighlight"
            anchors.fill: parent
            radius: 6
            visible: mouse.pressed
            color: Qt.rgba(0xCF / 255, 0xD6 / 255, 0xFC / 255, 0.2)
        }
        InkRipple {
            id: ink

            anchors.fill: parent
            color: Qt.rgba(0xA0 / 255, 0xAD / 255, 0xF8 / 255, 0.3)
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -2
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: avatar.focusHighlighted ? Qt.rgba(0x40 / 255, 0x5B / 255, 0xF2 / 255, 0.4) : "transparent"
        }
    }
    contentItem: Item {
        Rectangle {
            objectName: "circle"
            anchors.centerIn: parent
            width: 36
            height: 36
            radius: 18
            color: Styles.avatarColor(avatar.initials)
            Text {
                anchors.centerIn: parent
                text: avatar.initials
                color: "#000000"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
    }
    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: avatar.handleTap()
        onPressed: mouse => ink.spreadFrom(mouse.x, mouse.y)
        onReleased: ink.fadeOut()
        onCanceled: ink.fadeOut()
    }
    AppToolTip {
        visible: mouse.containsMouse
        text: "Account"
    }
}
