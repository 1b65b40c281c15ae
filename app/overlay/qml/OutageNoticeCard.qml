import QtQuick

// The service notice: at most 280 px wide and edged in the notice's
// colour, one row of the notice's sign, its message in up to six lines
// and, when the notice has one, the "View status page" button (else a
// 6 px gap).
Rectangle {
    id: card

    property string message
    property bool hasStatusPage: false
    property bool severe: false
    property OverlayPalette colours
    property var openStatusPage: null

    readonly property color noticeColour: severe ? colours.error : colours.warning

    objectName: "outageNotice"
    width: Math.min(280, row.implicitWidth + 24)
    height: row.implicitHeight + 20
    radius: 10
    color: colours.cardBackground
    border.width: 1
    border.color: noticeColour

    Row {
        id: row
        x: 12
        y: 10
        spacing: 6
        Text {
            id: sign
            objectName: "outageNoticeIcon"
            anchors.verticalCenter: parent.verticalCenter
            font.family: card.colours.iconFont
            font.pixelSize: 14
            // error_outline, warning_amber
            text: card.severe ? "\ue001" : "\uf083"
            color: card.noticeColour
        }
        Text {
            id: text
            objectName: "outageMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 280 - 24 - sign.implicitWidth - row.spacing * 2
                            - (card.hasStatusPage ? link.implicitWidth : 6))
            text: card.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font.family: card.colours.fontFamily
            font.pixelSize: 12
            color: card.colours.darkText
        }
        Rectangle {
            id: link
            objectName: "outage-status-page"
            visible: card.hasStatusPage
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: linkRow.implicitWidth + 16
            implicitHeight: linkRow.implicitHeight + 8
            width: implicitWidth
            height: implicitHeight
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: card.colours.primary
            Accessible.role: Accessible.Link
            Accessible.name: "View status page"
            // A screen reader follows it as a click does.
            Accessible.onPressAction: {
                if (card.openStatusPage !== null)
                    card.openStatusPage()
            }
            Row {
                id: linkRow
                anchors.centerIn: parent
                spacing: 4
                Text {
                    objectName: "outageStatusIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: card.colours.iconFont
                    font.pixelSize: 15
                    // info_outline
                    text: "\ue88f"
                    color: card.colours.primary
                }
                Text {
                    objectName: "outageStatusText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "View status page"
                    font.family: card.colours.fontFamily
                    font.pixelSize: 12
                    color: card.colours.primary
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (card.openStatusPage !== null)
                        card.openStatusPage()
                }
            }
        }
        Item {
            visible: !card.hasStatusPage
            width: 6
            height: 1
        }
    }
}
