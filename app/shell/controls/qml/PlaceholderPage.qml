import QtQuick
import Ovelin.Shell

// A page whose feature is not built yet: its title on the page background.
Rectangle {
    id: page

    property string title

    objectName: "placeholderPage"
    color: Styles.pageBackground

    Text {
        objectName: "placeholderTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 48
        width: Math.min(implicitWidth, parent.width - 48)
        elide: Text.ElideRight
        text: page.title
        font.pixelSize: Styles.typography.title.pixelSize
        font.weight: Font.Bold
        color: Styles.onSurface
    }
}
