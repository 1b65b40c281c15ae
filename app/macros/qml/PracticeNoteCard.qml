import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// A note-like practice surface in a tour card: a header, the writing area
// (the caller's own body, else a text area over the card's text controller
// that takes the focus after the first frame) and a footer with the
// caller's content and the word count.
Rectangle {
    id: card

    property string title: ""
    // The card's text controller: an object with a `text`.
    property var textController: null
    property Component body: null
    property Component footer: null

    readonly property int words: TourVisualRules.countWords(textController ? textController.text : "")

    objectName: "practiceNoteCard"
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "white"
    border.width: 1
    border.color: Styles.divider

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Text {
            objectName: "practiceNoteHeader"
            width: parent.width
            text: card.title
            font.pixelSize: Styles.typography.body.pixelSize
            font.bold: true
            color: Styles.onSurface
            elide: Text.ElideRight
        }

        Loader {
            width: parent.width
            sourceComponent: card.body !== null ? card.body : writingArea
        }

        Row {
            width: parent.width
            spacing: 12
            Loader { sourceComponent: card.footer }
            Text {
                objectName: "practiceNoteWordCount"
                text: card.words === 1 ? "1 word" : card.words + " words"
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.secondaryText
            }
        }
    }

    Component {
        id: writingArea
        TextArea {
            objectName: "practiceNoteText"
            height: 160
            wrapMode: TextEdit.Wrap
            text: card.textController ? card.textController.text : ""
            font.pixelSize: Styles.typography.body.pixelSize
            onTextChanged: if (card.textController && card.textController.text !== text) card.textController.text = text
            // After the first frame: a focus taken while the card is still
            // being laid out would be lost.
            Component.onCompleted: Qt.callLater(forceActiveFocus)
        }
    }
}
