import QtQuick
import Ovelin.Shell

// A titled card: the title, 14 below it the body, on the card colour with
// rounded corners and a shadow, the content clipped to the card.
Item {
    id: card

    property string title
    default property alias body: bodyBox.data

    objectName: "sectionCard"
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        anchors.fill: frame
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: frame.radius
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        id: frame

        anchors.fill: parent
        radius: 12
        color: "#FFFFFF"
        border.color: Styles.divider
        clip: true

        Column {
            id: column

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14
            Text {
                objectName: "sectionCardTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: card.title
                font.pixelSize: Styles.typography.title.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Item {
                id: bodyBox

                width: parent.width
                implicitHeight: childrenRect.height
                height: implicitHeight
            }
        }
    }
}
