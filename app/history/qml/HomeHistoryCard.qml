import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The home dashboard's history card: its title and "View All", then the
// live dictation while one connects or runs, else the newest past
// dictation (its time and transcript), else an invitation to dictate.
// `history` is the history screen model, `home` the home view model.
Rectangle {
    id: card

    property QtObject history: null
    property QtObject home: null
    property var router: null
    property string title: "Dareduziv History"
    // "live", "latest" or "invite".
    readonly property string body: home !== null && home.showPreview ? "live"
                                 : history !== null && history.hasLatest ? "latest" : "invite"

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "cardTitle"
                text: "Dareduziv History"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Item { Layout.fillWidth: true }
            AppTextButton {
                objectName: "historyViewAll"
                size: "small"
                label: "View All"
                semanticLabel: "Dareduziv History: View All"
                trailingIcon: "\ue5cc"
                action: () => { if (card.router !== null) card.router.goTo("/dareduziv-history") }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
        LiveDareduzivPreview {
            objectName: "historyLive"
            Layout.fillWidth: true
            visible: card.body === "live"
            text: card.home !== null ? card.home.previewText : ""
        }
        Text {
            objectName: "historyInvite"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            visible: card.body === "invite"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Start dictating to see your history here."
            color: Styles.secondaryText
        }
        ColumnLayout {
            objectName: "historyLatest"
            Layout.fillWidth: true
            visible: card.body === "latest"
            spacing: 4
            Text {
                objectName: "latestTime"
                text: card.history !== null ? card.history.latestTime : ""
                font.pixelSize: 12
                color: Styles.secondaryText
            }
            // At most four lines, a longer transcript cut with an ellipsis
            // (also where the fourth line ends a line).
            Text {
                id: latest
                objectName: "latestTranscript"
                Layout.fillWidth: true
                text: latestFit.shownText
                textFormat: Text.PlainText
                font.italic: true
                maximumLineCount: 4
                wrapMode: Text.WordWrap
                color: Styles.secondaryText
                LineFit {
                    id: latestFit
                    text: card.history !== null ? card.history.latestTranscript : ""
                    font: latest.font
                    // The card's column, which the text fills (its own width
                    // follows the text it is given).
                    lineWidth: column.width
                    maximumLineCount: 4
                }
            }
        }
    }
    // "Just now" turns into the clock time.
    Timer {
        interval: 15000
        repeat: true
        running: card.visible && card.body === "latest"
        onTriggered: card.history.refreshTimes()
    }
}
