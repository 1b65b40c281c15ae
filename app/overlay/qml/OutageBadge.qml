import QtQuick

// A 16 px circle in the outage's colour.
Rectangle {
    property color colour: "#CC7A00"

    objectName: "outageBadge"
    width: 16
    height: 16
    radius: 8
    color: colour
    border.width: 2
    border.color: "white"
}
