import QtQuick

// The overlay engine's screen until the overlay pill is built: a pill that
// fills its window.
Rectangle {
    id: pill

    objectName: "overlayPlaceholder"
    color: "transparent"

    Rectangle {
        objectName: "overlayPill"
        anchors.fill: parent
        radius: Math.min(width, height) / 2
        color: "#1f2430"
    }
}
