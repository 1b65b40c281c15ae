import QtQuick
import Ovelin.Shell

// The sign-in pages' error notice: the error mark and the message, whose
// first "Orbisk" links to the sibling product's web application. A
// "warning" tone says why the page is asked for rather than what failed.
Rectangle {
    id: notice

    property string message
    property var linkHandler: null
    property bool centred: false
    // "danger" or "warning".
    property string tone: "danger"

    width: parent ? parent.width : 400
    height: row.height + 24
    radius: 8
    color: Styles.statusTint(tone)
    border.color: Styles.statusAccent(tone)
    border.width: 1
    // Read out as an alert with its message.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Row {
        id: row

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        Text {
            id: mark
            text: notice.tone === "warning" ? "\ue002" : "\ue000"
            font.family: Styles.iconFont
            font.pixelSize: 20
            color: notice.tone === "warning" ? Styles.statusAccent("warning") : Styles.error
        }
        OrbiskLinkText {
            objectName: "errorNoticeText"
            width: row.width - mark.width - row.spacing
            messageText: notice.message
            linkHandler: notice.linkHandler
            color: notice.tone === "warning" ? Styles.onSurface : Styles.error
            horizontalAlignment: notice.centred ? Text.AlignHCenter : Text.AlignLeft
        }
    }
}
