import QtQuick
import Ovelin.Shell

// One status header of the onboarding system-check card: a mark (a small
// progress circle while running), the title and an optional line.
Item {
    id: header

    // {kind, title, line}: kind "neverRun", "running", "healthy" or "issue".
    property var status: ({kind: "neverRun", title: "", line: ""})

    objectName: "systemCheckStatusHeader(" + status.kind + ")"
    implicitHeight: Math.max(24, column.implicitHeight)

    LoadingSpinner {
        objectName: "statusProgress"
        visible: header.status.kind === "running"
        y: 2
    }
    SystemCheckMark {
        visible: header.status.kind !== "running"
        kind: header.status.kind === "healthy" ? "done" : header.status.kind === "issue" ? "caution" : "open"
    }
    Column {
        id: column
        x: 32
        width: header.width - 32
        spacing: 2
        Text {
            objectName: "statusTitle"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: header.status.title
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        Text {
            objectName: "statusLine"
            visible: text !== ""
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: header.status.line
            font.pixelSize: 13
            color: Styles.secondaryText
        }
    }
}
