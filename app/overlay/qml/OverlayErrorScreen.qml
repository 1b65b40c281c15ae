import QtQuick

// What the overlay shows when its screen could not be built.
Rectangle {
    property string description

    objectName: "overlayErrorScreen"
    color: Qt.rgba(176 / 255, 0, 32 / 255, 1)

    Text {
        objectName: "overlayErrorText"
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: "Overlay error\n" + parent.description
        font.pixelSize: 12
        color: "white"
        LayoutMirroring.enabled: false
    }
}
