import QtQuick
import Ovelin.Shell

// Where the practice's macro goes: the text dictated so far, then, right
// after its last character, the caret bar (2 x 20 in the primary colour,
// 2 from the text, blinking with the practice's pulse) that the macro
// step's card points at ("macro_cursor"). Without text only the caret
// shows; a caret that does not fit at the end of the last line starts
// the next one. While the practice's palette is open the place is an
// empty 1 x 20 box (the palette stands for the caret) and the palette's
// entries are listed under the text. Once the macro is in (`caretShown`
// false) the place keeps its box for the card that points at it but draws
// no caret: the keyboard is in the macro's fields then.
Item {
    id: preview

    property string text: ""
    property real pulse: 0
    property bool paletteOpen: false
    property bool caretShown: true
    // [{command, label, description, type}], as the placeholder palette
    // takes them.
    property var paletteEntries: []
    property int paletteHighlighted: 0

    signal paletteHovered(int index)
    signal paletteChosen(int index)

    // The end of the text's last line, from its layout.
    property real lastLineEnd: 0
    property real lastLineTop: 0
    property real lastLineHeight: 20
    readonly property bool caretWraps: words.visible && lastLineEnd + 4 > width
    readonly property real caretTop: !words.visible ? 0
        : caretWraps ? words.height : lastLineTop + (lastLineHeight - caret.height) / 2

    objectName: "macroPracticeCaretPreview"
    readonly property real textHeight: Math.max(words.visible ? words.height : 0, caretTop + caret.height)
    implicitHeight: textHeight + (palette.visible ? 8 + palette.height : 0)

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

        readonly property bool caretShown: preview.caretShown && !preview.paletteOpen

        objectName: "macroCursor"
        x: (words.visible && !preview.caretWraps ? preview.lastLineEnd : 0) + (preview.paletteOpen ? 0 : 2)
        y: preview.caretTop
        width: preview.paletteOpen ? 1 : 2
        height: 20
        color: caretShown ? Styles.primary : "transparent"
        opacity: preview.paletteOpen || preview.pulse > 0.5 ? 1 : 0.15
        TourAnchor { anchorId: "macro_cursor"; target: caret }
    }
    PlaceholderPalette {
        id: palette

        objectName: "macroPracticePalette"
        y: preview.textHeight + 8
        width: Math.min(preview.width, implicitWidth)
        visible: preview.paletteOpen && entries.length > 0
        entries: preview.paletteOpen ? preview.paletteEntries : []
        highlighted: preview.paletteHighlighted
        onHovered: index => preview.paletteHovered(index)
        onChosen: index => preview.paletteChosen(index)
    }
}
