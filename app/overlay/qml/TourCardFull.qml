import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// A tour card as a step card, 300 wide with a thin outline and a soft
// shadow. The header: the tour's parts as dots (those up to this card's
// part in the accent colour) and "Part N/M", when the card has a part, and
// always the compact close button. The body scrolls: the macro picture,
// the title, the body, the warning, the subtext (its bold runs bold) under
// a divider, the secondary link and the footnote, each only when the card
// has it. The footer: the primary button across the card, or "Previous"
// and the primary button side by side when the card goes back.
Rectangle {
    id: card

    property QtObject model
    readonly property alias scrollView: scroll
    // The header's and the footer's share of the height, with the gaps
    // between them and the body.
    readonly property real chromeHeight: 16 + header.height + 12 + (footer.item ? footer.item.height + 12 : 0) + 16

    objectName: "tourCardFull"
    width: 300
    height: Math.min(chromeHeight + column.implicitHeight, 420)
    radius: 12
    color: colours.cardBackground
    border.color: colours.cardBorder
    border.width: 1

    OverlayPalette {
        id: colours
    }

    // The soft shadow, under the card.
    Rectangle {
        z: -1
        x: 0
        y: 3
        width: parent.width
        height: parent.height
        radius: parent.radius
        color: colours.shadow
        opacity: 0.35
    }

    Item {
        id: header

        x: 16
        y: 16
        width: parent.width - 32
        height: 24
        Row {
            objectName: "tourCardProgress"
            anchors.verticalCenter: parent.verticalCenter
            visible: card.model.partIndex >= 0 && card.model.partCount > 0
            spacing: 8
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Repeater {
                    model: card.model.partCount
                    Rectangle {
                        required property int index
                        objectName: "tourCardDot"
                        width: 8
                        height: 8
                        radius: 4
                        color: index + 1 <= card.model.partIndex ? colours.primary : Styles.divider
                    }
                }
            }
            Text {
                objectName: "tourCardPart"
                anchors.verticalCenter: parent.verticalCenter
                text: "Part " + card.model.partIndex + "/" + card.model.partCount
                font.family: colours.fontFamily
                font.pixelSize: 12
                color: Styles.secondaryText
            }
        }
        AppIconButton {
            objectName: "tourCardDismiss"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            icon: "\ue5cd"
            size: "small"
            glyphSize: 18
            color: Styles.secondaryText
            tooltip: "Close"
            action: function() { card.model.dismiss() }
        }
    }

    // Not interactive: a press on the text reaches the window drag below the
    // card; the content scrolls with its bar.
    Flickable {
        id: scroll

        x: 16
        y: header.y + header.height + 12
        width: parent.width - 32
        height: Math.max(0, parent.height - card.chromeHeight)
        clip: true
        interactive: false
        contentWidth: width
        contentHeight: column.implicitHeight
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: scroll.width
            spacing: 8
            Image {
                objectName: "tourCardMacroMark"
                visible: card.model.showMacroMark
                width: parent.width
                height: visible ? width / 2 : 0
                source: visible ? "assets/ehr_macro_chips.svg" : ""
                sourceSize: Qt.size(width * 2, width)
                fillMode: Image.PreserveAspectFit
            }
            Text {
                objectName: "tourCardTitle"
                width: parent.width
                text: card.model.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: colours.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
                color: colours.darkText
            }
            Text {
                objectName: "tourCardBody"
                width: parent.width
                text: card.model.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: colours.fontFamily
                font.pixelSize: 14
                color: colours.darkText
            }
            Row {
                objectName: "tourCardWarning"
                visible: card.model.warning !== ""
                width: parent.width
                spacing: 6
                Text {
                    objectName: "tourCardWarningSymbol"
                    text: "\ue002"
                    font.family: colours.iconFont
                    font.pixelSize: 16
                    color: colours.warning
                }
                Text {
                    objectName: "tourCardWarningText"
                    width: parent.width - 22
                    text: card.model.warning
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: colours.fontFamily
                    font.pixelSize: 13
                    color: colours.warning
                }
            }
            Rectangle {
                objectName: "tourCardDivider"
                visible: card.model.subtext !== ""
                width: parent.width
                height: 1
                color: Styles.divider
            }
            Text {
                objectName: "tourCardSubtext"
                width: parent.width
                visible: card.model.subtext !== ""
                // The phrases to say are marked bold.
                text: card.model.subtextHtml
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                font.family: colours.fontFamily
                font.pixelSize: 13
                color: Styles.secondaryText
            }
            Text {
                objectName: "tourCardSecondary"
                visible: card.model.secondaryLabel !== ""
                width: Math.min(implicitWidth, parent.width)
                text: card.model.secondaryLabel
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: colours.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: colours.primary
                Accessible.role: Accessible.Link
                Accessible.name: text
                // A screen reader follows it as a click does.
                Accessible.onPressAction: card.model.secondary()
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.model.secondary()
                }
            }
            Text {
                objectName: "tourCardFootnote"
                width: parent.width
                visible: card.model.footnote !== ""
                text: card.model.footnote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: colours.fontFamily
                font.pixelSize: 11
                color: Styles.secondaryText
            }
        }
    }

    Loader {
        id: footer

        x: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width - 32
        sourceComponent: card.model.showsPrevious ? previousFooter
                       : card.model.ctaLabel !== "" ? primaryFooter : null
    }
    Component {
        id: primaryFooter
        AppFilledButton {
            objectName: "tourCardPrimary"
            size: "large"
            label: card.model.ctaLabel
            buttonEnabled: card.model.ctaEnabled
            action: function() { card.model.primary() }
        }
    }
    Component {
        id: previousFooter
        PreviousPrimaryButtonRow {
            height: implicitHeight
            previousObjectName: "tourCardPrevious"
            primaryObjectName: "tourCardPrimary"
            primaryLabel: card.model.ctaLabel
            primaryEnabled: card.model.ctaEnabled
            primaryAction: function() { card.model.primary() }
            previousAction: function() { card.model.previous() }
        }
    }
}
