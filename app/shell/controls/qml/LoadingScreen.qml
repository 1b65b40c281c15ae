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
            // The box's shadow: the brand blue at 30 %, spread 2 and
            // blurred over 20 px.
            RingShadow {
                box: logoBox
                color: Qt.rgba(0x11 / 255, 0x32 / 255, 0xEE / 255, 0.3)
                spread: 2
                blur: 20
            }
            Rectangle {
                id: logoBox

                objectName: "logoBox"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                radius: 24
                color: "transparent"
                // From the top-left corner to the bottom-right one, inside
                // the box's rounded shape.
                DiagonalGradient {
                    anchors.fill: parent
                    radius: logoBox.radius
                    colors: ["#2670FF", "#4554E5", "#8044FF"]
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
            font.pixelSize: Styles.typography.title.pixelSize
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
