import QtQuick
import Ovelin.Shell

// A tour card as a banner: one row, at most 480 wide, with the card's
// outline and shadow. The title (bold) with the body below it takes the
// free width; the filled primary button, when the card has one, sits at
// the end and is disabled while the card says so. No close, previous or
// secondary control.
Rectangle {
    id: card

    property QtObject model
    // The width the window leaves it.
    property real availableWidth: 480
    readonly property Item scrollView: null

    objectName: "tourCardBanner"
    width: Math.min(480, availableWidth)
    height: Math.max(row.implicitHeight + 24, 56)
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
        y: 3
        width: parent.width
        height: parent.height
        radius: parent.radius
        color: colours.shadow
        opacity: 0.35
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 32
        spacing: 12
        Column {
            width: row.width - (primary.visible ? primary.width + row.spacing : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "tourCardTitle"
                width: parent.width
                text: card.model.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: colours.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                color: colours.darkText
            }
            Text {
                objectName: "tourCardBody"
                width: parent.width
                visible: text !== ""
                text: card.model.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: colours.fontFamily
                font.pixelSize: 12
                color: Styles.secondaryText
            }
        }
        AppFilledButton {
            id: primary
            objectName: "tourCardPrimary"
            anchors.verticalCenter: parent.verticalCenter
            visible: card.model.ctaLabel !== ""
            height: Math.max(36, implicitHeight)
            label: card.model.ctaLabel
            buttonEnabled: card.model.ctaEnabled
            action: function() { card.model.primary() }
        }
    }
}
