import QtQuick
import Ovelin.Shell

// The start-up splash and the shell's wait for its workspace: the logo on
// its gradient, the product's name, a message and a spinner.
Rectangle {
    id: screen

    property string message: ""

    objectName: "loadingScreen"
    color: "#FFFFFF"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)

        Item {
            width: parent.width
            height: 100
            Rectangle {
                anchors.centerIn: logoBox
                width: 104
                height: 104
                radius: 26
                color: Qt.rgba(0x11 / 255, 0x32 / 255, 0xEE / 255, 0.3)
            }
            Rectangle {
                id: logoBox

                objectName: "logoBox"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                radius: 24
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "#2670FF" }
                    GradientStop { position: 0.5; color: "#4554E5" }
                    GradientStop { position: 1.0; color: "#8044FF" }
                }
                TintedImage {
                    anchors.centerIn: parent
                    asset: "assets/dareduziv_logo.svg"
                    size: 56
                    tint: "#FFFFFF"
                }
            }
        }
        Item { width: 1; height: 24 }
        Text {
            objectName: "loadingTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Ovelin Dareduziv"
            font.pixelSize: Styles.typography.headline.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "loadingMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.message !== "" ? screen.message : "Voice-to-Text Made Simple"
            font.pixelSize: Styles.typography.secondary.pixelSize
            color: "#666666"
        }
        Item { width: 1; height: 48 }
        Spinner {
            objectName: "loadingSpinnerRing"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 24
            strokeWidth: 2
            color: "#1132EE"
        }
    }
}
