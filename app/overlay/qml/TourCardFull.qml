import QtQuick
import QtQuick.Controls

// A tour card in full form: every field of the card drawn plainly but the
// subtext, whose bold runs are drawn bold (the tour's own drawing comes
// with the onboarding screens), with its four actions.
Rectangle {
    id: card

    property QtObject model
    readonly property alias scrollView: scroll

    objectName: "tourCardFull"
    height: Math.min(column.implicitHeight + 32, 420)
    radius: 12
    color: "#FFFFFF"
    border.color: "#D6D9E0"
    border.width: 1

    // Not interactive: a press on the text reaches the window drag below the
    // card; the content scrolls with its bar.
    Flickable {
        id: scroll
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        interactive: false
        contentWidth: width
        contentHeight: column.implicitHeight
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: scroll.width
            spacing: 8
            // The tour's parts as dots, those up to this card's part
            // filled, and its 1-based part of the count.
            Row {
                visible: card.model.partIndex >= 0 && card.model.partCount > 0
                spacing: 8
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Repeater {
                        model: card.model.partCount
                        Rectangle {
                            objectName: "tourCardDot"
                            width: 8
                            height: 8
                            radius: 4
                            color: index + 1 <= card.model.partIndex ? "#1132EE" : "#D6D9E0"
                        }
                    }
                }
                Text {
                    objectName: "tourCardPart"
                    text: "Part " + card.model.partIndex + "/" + card.model.partCount
                    font.pixelSize: 12
                    color: "#5F6368"
                }
            }
            Text {
                objectName: "tourCardTitle"
                width: parent.width
                text: card.model.title + (card.model.showMacroMark ? "  {}" : "")
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.bold: true
                color: "#1A1A1A"
            }
            Text {
                objectName: "tourCardBody"
                width: parent.width
                text: card.model.body
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: "#1A1A1A"
            }
            Text {
                objectName: "tourCardSubtext"
                width: parent.width
                visible: text !== ""
                // The phrases to say are marked bold.
                text: card.model.subtextHtml
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: "#5F6368"
            }
            Text {
                objectName: "tourCardWarning"
                width: parent.width
                visible: text !== ""
                text: card.model.warning
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: "#BB1411"
            }
            Row {
                spacing: 8
                Button {
                    objectName: "tourCardPrevious"
                    visible: card.model.showsPrevious
                    text: "Back"
                    onClicked: card.model.previous()
                }
                Button {
                    objectName: "tourCardSecondary"
                    visible: card.model.secondaryLabel !== ""
                    text: card.model.secondaryLabel
                    onClicked: card.model.secondary()
                }
                Button {
                    objectName: "tourCardPrimary"
                    visible: card.model.ctaLabel !== ""
                    enabled: card.model.ctaEnabled
                    text: card.model.ctaLabel
                    onClicked: card.model.primary()
                }
                Button {
                    objectName: "tourCardDismiss"
                    text: "Close"
                    onClicked: card.model.dismiss()
                }
            }
            Text {
                objectName: "tourCardFootnote"
                width: parent.width
                visible: text !== ""
                text: card.model.footnote
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: "#5F6368"
            }
        }
    }
}
