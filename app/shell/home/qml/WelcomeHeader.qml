import QtQuick
import Ovelin.Shell

// The greeting at the top of the home page, with the offer of the welcome
// tour.
Item {
    id: header

    property var home: null

    objectName: "welcomeHeader"
    implicitHeight: Math.max(75, row.implicitHeight + 16)

    Row {
        id: row

        x: 16
        y: 8
        width: header.width - 32
        spacing: 8

        Image {
            objectName: "welcomeMic"
            width: 60
            height: 60
            source: "assets/mic_image.png"
            fillMode: Image.PreserveAspectFit
        }
        Column {
            width: row.width - 68 - (tourButton.visible ? tourButton.width + 12 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "welcomeTitle"
                // The page's title, a heading to a screen reader.
                Accessible.role: Accessible.Heading
                textFormat: Text.PlainText
                width: parent.width
                elide: Text.ElideRight
                text: header.home ? header.home.welcomeTitle : ""
                font.pixelSize: Styles.typography.headline.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                objectName: "welcomeSubtitle"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.RichText
                text: header.home ? header.home.welcomeSubtitle : ""
                font.pixelSize: Styles.typography.body.pixelSize
                color: "#666666"
            }
        }
        AppSecondaryButton {
            id: tourButton

            objectName: "showMeHow"
            anchors.verticalCenter: parent.verticalCenter
            visible: header.home !== null && header.home.showTourButton
            size: "medium"
            label: "Show me how"
            action: () => header.home.startWelcomeTour()
        }
    }
}
