import QtQuick

// The main application until its screens come: the product's name on a
// plain background.
Rectangle {
    id: mainApp

    objectName: "mainAppPlaceholder"
    color: "#ffffff"

    Text {
        objectName: "mainAppTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: "Ovelin Dareduziv"
        color: "#1f2430"
        font.pixelSize: 32
        font.weight: Font.DemiBold
    }
}
