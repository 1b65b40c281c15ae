import QtQuick

// The error, warning or tip line as a card: an icon, an 8 px gap and the
// text in up to four lines (a longer one fades out at the end), and 8 px
// below. A new text cross-fades with the
// old one while the card takes its height, over 180 ms; the same text again
// does not animate. `shown` false hides the card at once (a transfer runs).
Item {
    id: card

    property string text
    // "error", "warning" or "tip".
    property string kind: "error"
    property bool shown: true
    property OverlayPalette colours
    // The face of the current text (null without one), and whether the
    // cross-fade has ended.
    readonly property Item face: switcher.currentItem
    readonly property alias settled: switcher.settled

    height: switcher.height
    visible: shown && switcher.pieces.length > 0

    KeyedSwitcher {
        id: switcher
        width: card.width
        height: implicitHeight
        key: card.text
        grow: false
        duration: 180
        gap: 8
        delegate: Rectangle {
            id: face
            property string pieceKey
            objectName: "messageFace"
            Accessible.role: card.kind === "tip" ? Accessible.Note : Accessible.AlertMessage
            Accessible.name: face.pieceKey
            width: card.width
            height: Math.max(16, line.implicitHeight) + 16
            radius: 10
            color: card.colours.cardBackground
            border.width: 1
            border.color: card.kind === "error" ? card.colours.error
                        : card.kind === "warning" ? card.colours.warning : card.colours.cardBorder
            Row {
                x: 12
                y: 8
                spacing: 8
                Text {
                    width: 16
                    font.family: card.colours.iconFont
                    font.pixelSize: 16
                    text: card.kind === "error" ? "\ue000" : card.kind === "warning" ? "\ue002" : "\ue0f0"
                    color: card.kind === "error" ? card.colours.error
                         : card.kind === "warning" ? card.colours.warning : card.colours.primary
                }
                Text {
                    id: line
                    objectName: "messageText"
                    width: face.width - 24 - 16 - 8
                    text: face.pieceKey
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 4
                    font.family: card.colours.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: card.colours.darkText
                    // A text longer than four lines fades out over the
                    // lower half of its last line, into the card.
                    Rectangle {
                        objectName: "messageFade"
                        visible: line.truncated
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: line.lineCount > 0 ? line.contentHeight / line.lineCount / 2 : 0
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(card.colours.cardBackground.r, card.colours.cardBackground.g, card.colours.cardBackground.b, 0) }
                            GradientStop { position: 1; color: card.colours.cardBackground }
                        }
                    }
                }
            }
        }
    }
}
