import QtQuick

// The tour-card engine's screen until the tour cards are built: a card that
// fills its window.
Rectangle {
    id: card

    objectName: "tourCardPlaceholder"
    color: "transparent"

    Rectangle {
        objectName: "tourCard"
        anchors.fill: parent
        radius: 12
        color: "#ffffff"
        border.color: "#d6d9e0"
        border.width: 1
    }
}
