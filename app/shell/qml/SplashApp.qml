import QtQuick

// The main window's first screen while the module starts: the bare splash
// frame (the logo, the product's name, "Voice-to-Text Made Simple" and the
// progress indicator). A start that failed stays on this screen: the name
// with the failure under it (`failure`, set by the boot), and nothing that
// still looks like progress.
Rectangle {
    id: splash

    readonly property string title: "Ovelin Dareduziv"
    property string failure: ""

    objectName: "splashApp"
    color: "#FFFFFF"

    BareSplashFrame {
        id: frame

        anchors.fill: parent
        visible: splash.failure === ""
    }
    Text {
        id: titleText

        objectName: "splashTitle"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -(failureText.height + 24) / 2
        width: Math.min(implicitWidth, parent.width - 48)
        visible: splash.failure !== ""
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: splash.title
        color: "#1f2430"
        font.pixelSize: 36
        font.weight: Font.DemiBold
    }
    Text {
        id: failureText

        objectName: "splashFailure"
        anchors.top: titleText.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(560, parent.width - 48)
        visible: splash.failure !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: splash.failure
        color: "#BB1411"
        font.pixelSize: 16
    }
}
