import QtQuick

// The main window's first screen while the module starts: the product's
// name on a plain background.
Rectangle {
    id: splash

    readonly property string title: "Ovelin Dareduziv"

    objectName: "splashApp"
    color: "#f7f8fa"

    Text {
        id: titleText

        objectName: "splashTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: splash.title
        color: "#1f2430"
        font.pixelSize: 36
        font.weight: Font.DemiBold
    }
}
