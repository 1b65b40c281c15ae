import QtQuick
import Ovelin.Shell

// A small note: the title line over the body line, both left-aligned, at
// most 240 wide, in a filled box with 10 px corners and a shadow.
Item {
    id: note

    property string title
    property string body

    objectName: "titledNoteCard"
    implicitWidth: Math.min(240, column.implicitWidth + 24)
    implicitHeight: column.implicitHeight + 20

    Rectangle {
        anchors.fill: box
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        id: box

        anchors.fill: parent
        radius: 10
        color: "#F4F6FE"
        Column {
            id: column

            x: 12
            y: 10
            width: note.width - 24
            spacing: 4
            Text {
                objectName: "noteTitle"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: note.title
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                objectName: "noteBody"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: note.body
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.secondaryText
            }
        }
    }
}
