import QtQuick

// The main window's first screen while the module starts: the product's
// name on a plain background. A start that failed stays on this screen and
// says so under the name (`failure`, set by the boot).
Rectangle {
    id: splash

    readonly property string title: "Ovelin Dareduziv"
    property string failure: ""

    objectName: "splashApp"
    color: "#f7f8fa"

    Text {
        id: titleText

        objectName: "splashTitle"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: splash.failure !== "" ? -(failureText.height + 24) / 2 : 0
        width: Math.min(implicitWidth, parent.width - 48)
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
