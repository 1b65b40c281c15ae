import QtQuick

// A 16 px circle in the outage's colour, ringed in white, holding a white
// sign: an exclamation mark for a severe outage, a warning sign otherwise.
Rectangle {
    property color colour: "#CC7A00"
    property bool severe: false
    property string iconFont: "Material Icons"

    objectName: "outageBadge"
    width: 16
    height: 16
    radius: 8
    color: colour
    border.width: 1.5
    border.color: "white"

    Text {
        objectName: "outageBadgeIcon"
        anchors.centerIn: parent
        font.family: parent.iconFont
        font.pixelSize: 10
        // priority_high, warning_amber
        text: parent.severe ? "\ue645" : "\uf083"
        color: "white"
    }
}
