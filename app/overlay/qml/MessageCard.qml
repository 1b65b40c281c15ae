import QtQuick

// The error, warning or tip line as a card: an icon, an 8 px gap and the
// text in up to four lines, and 8 px below. A new text fades in over
// 180 ms; the same text again does not animate.
Item {
    id: card

    property string text
    // "error", "warning" or "tip".
    property string kind: "error"
    property OverlayPalette colours

    implicitHeight: text === "" ? 0 : face.height + 8
    height: implicitHeight
    visible: text !== ""

    onTextChanged: {
        if (text !== "")
            fadeIn.restart()
    }

    Rectangle {
        id: face
        objectName: "messageFace"
        width: parent.width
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
                text: card.text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font.family: card.colours.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: card.colours.darkText
            }
        }
    }

    NumberAnimation {
        id: fadeIn
        target: face
        property: "opacity"
        from: 0
        to: 1
        duration: 180
        easing.type: Easing.OutCubic
    }
}
