import QtQuick
import Ovelin.Shell

// The card of a chip's menu.
Rectangle {
    default property alias rows: column.data

    implicitHeight: column.implicitHeight + 8
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    // Raised as a menu is (elevation 8).
    RingShadow {
        objectName: "menuCardShadow"
        box: parent
        z: -1
        color: Qt.rgba(0, 0, 0, 0.14)
        offsetY: 5
        spread: 1
        blur: 14
    }

    Column {
        id: column

        x: 4
        y: 4
        width: parent.width - 8
    }
}
