import QtQuick
import Ovelin.Shell

// The card of a chip's menu.
Rectangle {
    default property alias rows: column.data

    implicitHeight: column.implicitHeight + 8
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    Column {
        id: column

        x: 4
        y: 4
        width: parent.width - 8
    }
}
