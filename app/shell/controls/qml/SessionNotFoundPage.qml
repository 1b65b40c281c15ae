import QtQuick
import Ovelin.Shell

// The session-detail page without a session record.
Rectangle {
    objectName: "sessionNotFound"
    color: Styles.pageBackground

    Text {
        anchors.centerIn: parent
        text: "Session not found."
        font.pixelSize: Styles.typography.body.pixelSize
        color: "#666666"
    }
}
