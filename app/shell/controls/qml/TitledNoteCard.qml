import QtQuick
import Ovelin.Shell

// A small note: its title above its text, both from the left, in a filled
// box (at most 240 wide) with rounded corners and a shadow.
Item {
    id: note

    property string title
    property string body

    readonly property int maxWidth: 240
    readonly property int padding: 12

    objectName: "titledNoteCard"
    implicitWidth: Math.min(maxWidth, Math.max(titleText.implicitWidth, bodyText.implicitWidth) + 2 * padding)
    implicitHeight: column.implicitHeight + 2 * padding
    width: Math.min(implicitWidth, maxWidth)
    height: implicitHeight

    Rectangle {
        anchors.fill: box
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: box.radius
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        id: box
        anchors.fill: parent
        radius: 10
        color: Styles.surfaceContainer

        Column {
            id: column
            x: note.padding
            y: note.padding
            width: parent.width - 2 * note.padding
            spacing: 4
            Text {
                id: titleText
                objectName: "titledNoteTitle"
                width: parent.width
                text: note.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.DemiBold
                color: Styles.onSurface
            }
            Text {
                id: bodyText
                objectName: "titledNoteBody"
                width: parent.width
                text: note.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: Styles.typography.secondary.pixelSize
                color: Styles.secondaryText
            }
        }
    }
}
