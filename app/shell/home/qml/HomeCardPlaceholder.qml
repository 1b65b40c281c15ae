import QtQuick
import Ovelin.Shell

// A home card whose feature is not built yet: a bordered card with its
// title.
Rectangle {
    id: card

    property string title
    default property alias body: bodyColumn.data

    implicitHeight: Math.max(96, bodyColumn.implicitHeight + 56)
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    Text {
        objectName: "cardTitle"
        x: 16
        y: 16
        width: parent.width - 32
        elide: Text.ElideRight
        text: card.title
        font.pixelSize: Styles.typography.body.pixelSize
        font.weight: Font.Bold
        color: Styles.onSurface
    }
    Column {
        id: bodyColumn

        x: 16
        y: 44
        width: parent.width - 32
    }
}
