import QtQuick
import QtQuick.Controls

// A tour card in banner form: its title, body and the primary action only,
// drawn plainly until the tour's own drawing comes.
Rectangle {
    id: card

    property QtObject model
    readonly property Item scrollView: null

    objectName: "tourCardBanner"
    height: Math.max(row.implicitHeight + 24, 56)
    radius: 12
    color: "#1132EE"

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 32
        spacing: 12
        Column {
            width: row.width - primary.width - 12
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "tourCardTitle"
                width: parent.width
                text: card.model.title
                elide: Text.ElideRight
                font.pixelSize: 14
                font.bold: true
                color: "#FFFFFF"
            }
            Text {
                objectName: "tourCardBody"
                width: parent.width
                visible: text !== ""
                text: card.model.body
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "#FFFFFF"
            }
        }
        Button {
            id: primary
            objectName: "tourCardPrimary"
            anchors.verticalCenter: parent.verticalCenter
            visible: card.model.ctaLabel !== ""
            enabled: card.model.ctaEnabled
            text: card.model.ctaLabel
            onClicked: card.model.primary()
        }
    }
}
