import QtQuick

// The 20 x 20 white stop control; drawn transparent it still stops. Enter
// and Space stop too while it has the keyboard, which a ring marks.
Rectangle {
    id: square

    property QtObject model

    function press() {
        square.model.disarmDrag()
        square.model.stop()
    }

    objectName: "pillStop"
    width: 20
    height: 20
    radius: 4
    color: "white"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "Stop dictation"
    // A screen reader presses it as a click does.
    Accessible.onPressAction: square.press()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            square.press()
            event.accepted = true
        }
    }

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: "white"
        visible: square.activeFocus
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: square.model.disarmDrag()
        onClicked: square.model.stop()
    }
}
