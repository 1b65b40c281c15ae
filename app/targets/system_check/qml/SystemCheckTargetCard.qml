import QtQuick
import Ovelin.Shell

// The check page's "Target note field" card: a mark, the status line and
// what the check remembers of the field.
Rectangle {
    id: card

    // A SystemCheckPageModel.
    property var model: null

    objectName: "targetCard"
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: "#FAFAFC"
    border.color: Styles.divider

    Row {
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10
        SystemCheckMark {
            objectName: "targetMark"
            kind: card.model !== null && card.model.targetReady ? "done" : "open"
        }
        Column {
            id: column
            width: parent.width - 30
            spacing: 4
            Text {
                text: "Target note field"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                objectName: "targetStatus"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: card.model !== null ? card.model.targetStatus : ""
                font.pixelSize: 13
                color: Styles.onSurface
            }
            Text {
                objectName: "targetDetail"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: card.model !== null ? card.model.targetDetail : ""
                font.pixelSize: 12
                color: Styles.secondaryText
            }
        }
    }
}
