import QtQuick

// The 20 x 20 white stop control; drawn transparent it still stops.
Rectangle {
    id: square

    property QtObject model

    objectName: "pillStop"
    width: 20
    height: 20
    radius: 4
    color: "white"
    Accessible.role: Accessible.Button
    Accessible.name: "Stop dictation"
    // A screen reader presses it as a click does.
    Accessible.onPressAction: {
        square.model.disarmDrag()
        square.model.stop()
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: square.model.disarmDrag()
        onClicked: square.model.stop()
    }
}
