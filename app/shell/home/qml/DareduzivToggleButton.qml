import QtQuick
import QtQuick.Templates as T
import Ovelin.Shell

// The square start/stop button: a microphone while no dictation runs, the
// stop square while one connects or runs.
T.Control {
    id: toggle

    property var home: null
    readonly property bool recording: home !== null && home.recording
    readonly property bool focused: visualFocus
    readonly property bool hovered_: mouse.containsMouse
    readonly property bool pressed_: mouse.pressed && mouse.containsMouse

    function activate() {
        if (home !== null)
            home.activateToggle()
    }

    focusPolicy: Qt.TabFocus
    implicitWidth: 48
    implicitHeight: 48
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: home ? home.toggleLabel : "Start dictation"
    Accessible.onPressAction: toggle.activate()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            toggle.activate()
            event.accepted = true
        }
    }

    background: Rectangle {
        objectName: "toggleFill"
        radius: 6
        border.width: 1
        border.color: "#FFFFFF"
        color: toggle.home ? toggle.home.toggleFill(toggle.recording, toggle.pressed_, toggle.hovered_, toggle.focused)
                           : "#1132EE"
    }
    contentItem: Item {
        Rectangle {
            objectName: "stopSymbol"
            anchors.centerIn: parent
            visible: toggle.recording
            width: 12
            height: 12
            radius: 2
            color: "#FFFFFF"
        }
        Text {
            objectName: "micSymbol"
            anchors.centerIn: parent
            visible: !toggle.recording
            text: "\ue029"
            font.family: Styles.iconFont
            font.pixelSize: 24
            color: "#FFFFFF"
        }
    }
    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.activate()
    }
}
