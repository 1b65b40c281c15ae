import QtQuick

// The service notice: its message in up to six lines, at most 280 px wide,
// and the status-page link when the notice has one.
Rectangle {
    id: card

    property string message
    property bool hasStatusPage: false
    property bool severe: false
    property OverlayPalette colours
    property var openStatusPage: null

    objectName: "outageNotice"
    width: Math.min(280, Math.max(text.implicitWidth, link.implicitWidth) + 24)
    height: column.implicitHeight + 20
    radius: 10
    color: colours.cardBackground
    border.width: 1
    border.color: severe ? colours.error : colours.warning

    Column {
        id: column
        x: 12
        y: 10
        width: card.width - 24
        spacing: 6
        Text {
            id: text
            objectName: "outageMessage"
            width: parent.width
            text: card.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font.family: card.colours.fontFamily
            font.pixelSize: 12
            color: card.colours.darkText
        }
        Text {
            id: link
            objectName: "outageStatusLink"
            visible: card.hasStatusPage
            text: "View status page"
            Accessible.role: Accessible.Link
            Accessible.name: link.text
            // A screen reader follows it as a click does.
            Accessible.onPressAction: {
                if (card.openStatusPage !== null)
                    card.openStatusPage()
            }
            font.family: card.colours.fontFamily
            font.pixelSize: 12
            font.underline: true
            color: card.colours.primary
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (card.openStatusPage !== null)
                        card.openStatusPage()
                }
            }
        }
    }
}
