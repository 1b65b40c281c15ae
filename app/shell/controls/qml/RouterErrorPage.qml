import QtQuick
import Ovelin.Shell

// The router's page for a location it cannot show.
Rectangle {
    id: page

    property string errorText

    objectName: "routerErrorPage"
    color: Styles.pageBackground

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Page Not Found"
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.errorText
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
    }
}
