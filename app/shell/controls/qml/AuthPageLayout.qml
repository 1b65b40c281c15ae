import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The sign-in, sign-up and forgot-password pages: the form column, with the
// welcome panel beside it from 900 px of width.
Rectangle {
    id: layout

    default property alias form: formColumn.data
    property bool showBack: false
    property var backHandler: null
    readonly property bool showsHero: width >= 900

    signal popRequested()

    color: "#FFFFFF"

    Row {
        anchors.fill: parent

        Flickable {
            objectName: "authFormColumn"
            width: layout.showsHero ? parent.width / 2 : parent.width
            height: parent.height
            contentHeight: inner.height
            clip: true

            Column {
                id: inner

                x: Math.max(48, (parent.width - width) / 2)
                width: Math.min(400, parent.width - 96)
                Item { width: 1; height: 48 }
                Row {
                    spacing: 8
                    AppIconButton {
                        visible: layout.showBack
                        icon: "\ue5c4"
                        color: "#1132EE"
                        size: "medium"
                        tooltip: "Back"
                        action: () => layout.backHandler !== null ? layout.backHandler() : layout.popRequested()
                    }
                    TintedImage {
                        objectName: "authLogo"
                        asset: "assets/dareduziv_logo_with_text.svg"
                        size: 93.75
                        ownShape: true
                        tinting: false
                    }
                }
                Column {
                    id: formColumn

                    width: parent.width
                }
                Item { width: 1; height: 48 }
            }
        }
        Rectangle {
            objectName: "welcomeHeroPanel"
            visible: layout.showsHero
            width: parent.width / 2
            height: parent.height
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#1132EE" }
                GradientStop { position: 1.0; color: "#0D28BF" }
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 96
                spacing: 16
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Welcome to Ovelin Dareduziv"
                    color: "#FFFFFF"
                    font.pixelSize: 28
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Voice-to-text built for \n healthcare professionals"
                    color: Qt.rgba(1, 1, 1, 0.9)
                    lineHeight: 1.5
                }
            }
        }
    }
}
