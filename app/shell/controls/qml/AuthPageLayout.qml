import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The sign-in, sign-up and forgot-password pages: the form column, with the
// welcome panel beside it from 900 px of width.
Rectangle {
    id: layout

    default property alias form: formColumn.data
    property bool showBack: false
    // Back without a handler of its own pops the router's current route.
    property var backHandler: null
    property var router: null
    readonly property bool showsHero: width >= 900

    function goBack() {
        if (backHandler !== null)
            backHandler()
        else if (router !== null)
            router.pop()
    }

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
                        objectName: "authBack"
                        action: () => layout.goBack()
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
        Item {
            id: hero

            objectName: "welcomeHeroPanel"
            visible: layout.showsHero
            width: parent.width / 2
            height: parent.height
            clip: true

            // From the top-left corner to the bottom-right one: a square as
            // wide as the diagonal, turned so that its gradient runs along it.
            Rectangle {
                readonly property real diagonal: Math.sqrt(hero.width * hero.width + hero.height * hero.height)

                anchors.centerIn: parent
                width: diagonal
                height: diagonal
                rotation: Math.atan2(hero.height, hero.width) * 180 / Math.PI - 90
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "#1132EE" }
                    GradientStop { position: 1.0; color: "#0D28BF" }
                }
            }
            Image {
                objectName: "welcomeHeroPattern"
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                source: Styles.tintedAsset("assets/Vector.svg", Qt.rgba(1, 1, 1, 0.9))
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 96
                Image {
                    objectName: "welcomeHeroImage"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(384, parent.width)
                    height: width * 47 / 48
                    sourceSize: Qt.size(width * 2, height * 2)
                    fillMode: Image.PreserveAspectFit
                    source: "assets/ovelin_orbisk_splash_image.svg"
                }
                Item { width: 1; height: 48 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Welcome to Ovelin Dareduziv"
                    color: "#FFFFFF"
                    font.pixelSize: 28
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 16 }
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
