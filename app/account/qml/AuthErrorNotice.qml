import QtQuick
import Ovelin.Shell

// The sign-in pages' error notice: the error mark and the message, whose
// first "Orbisk" links to the sibling product's web application.
Rectangle {
    id: notice

    property string message
    property var linkHandler: null
    property bool centred: false

    width: parent ? parent.width : 400
    height: row.height + 24
    radius: 8
    color: Styles.statusTint("danger")
    border.color: Styles.statusAccent("danger")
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
            text: "\ue000"
            font.family: Styles.iconFont
            font.pixelSize: 20
            color: Styles.error
        }
        OrbiskLinkText {
            objectName: "errorNoticeText"
            width: row.width - mark.width - row.spacing
            messageText: notice.message
            linkHandler: notice.linkHandler
            color: Styles.error
            horizontalAlignment: notice.centred ? Text.AlignHCenter : Text.AlignLeft
        }
    }
}
