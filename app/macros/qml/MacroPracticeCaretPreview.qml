import QtQuick
import Ovelin.Shell

// Where the practice's macro goes: the text dictated so far, then, right
// after its last character, the caret bar (2 x 20 in the primary colour,
// 2 from the text, blinking with the practice's pulse) that the macro
// step's card points at ("macro_cursor"). Without text only the caret
// shows; a caret that does not fit at the end of the last line starts
// the next one.
Item {
    id: preview

    property string text: ""
    property real pulse: 0

    // The end of the text's last line, from its layout.
    property real lastLineEnd: 0
    property real lastLineTop: 0
    property real lastLineHeight: 20
    readonly property bool caretWraps: words.visible && lastLineEnd + 4 > width
    readonly property real caretTop: !words.visible ? 0
        : caretWraps ? words.height : lastLineTop + (lastLineHeight - caret.height) / 2

    objectName: "macroPracticeCaretPreview"
    implicitHeight: Math.max(words.visible ? words.height : 0, caretTop + caret.height)

    Text {
        id: words

        objectName: "macroPracticeEarlierText"
        width: preview.width
        visible: text !== ""
        text: preview.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Styles.typography.body.pixelSize
        color: Styles.onSurface
        onLineLaidOut: line => {
            if (!line.isLast)
                return
            preview.lastLineEnd = line.x + line.implicitWidth
            preview.lastLineTop = line.y
            preview.lastLineHeight = line.height
        }
    }
    Rectangle {
        id: caret

        objectName: "macroCursor"
        x: (words.visible && !preview.caretWraps ? preview.lastLineEnd : 0) + 2
        y: preview.caretTop
        width: 2
        height: 20
        color: Styles.primary
        opacity: preview.pulse > 0.5 ? 1 : 0.15
        TourAnchor { anchorId: "macro_cursor"; target: caret }
    }
}
