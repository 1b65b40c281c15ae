import QtQuick
import Ovelin.Shell

// The settings pages' on/off switch. It never changes its own value: a
// click, or Enter or Space while it has the focus, calls the handler with
// the opposite of `value`. Without a handler it is disabled: lighter, the
// "forbidden" cursor, no input taken.
Item {
    id: control

    property bool value: false
    // function(bool), or null.
    property var handler: null
    property string label: ""
    readonly property bool interactive: handler !== null
    readonly property bool highlighted: mouse.containsMouse || activeFocus

    function activate() {
        if (interactive)
            handler(!value)
    }

    implicitWidth: 40
    implicitHeight: 24
    activeFocusOnTab: interactive
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.name: label !== "" ? label : (value ? "On" : "Off")
    Accessible.onPressAction: activate()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            activate()
            event.accepted = true
        }
    }

    Rectangle {
        id: track
        objectName: "switchTrack"
        anchors.centerIn: parent
        width: 36
        height: 20
        radius: height / 2
        opacity: control.interactive ? 1 : 0.45
        color: control.value ? (control.highlighted ? "#0D28BF" : Styles.primary)
                             : (control.highlighted ? "#8E8E93" : "#C7C7CC")
        Rectangle {
            objectName: "switchThumb"
            width: 16
            height: 16
            radius: 8
            y: 2
            x: control.value ? track.width - width - 2 : 2
            color: "#FFFFFF"
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.interactive ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        onClicked: {
            control.forceActiveFocus()
            control.activate()
        }
    }
}
