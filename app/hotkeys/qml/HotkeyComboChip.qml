import QtQuick
import Ovelin.Shell

// A key combination in a chip; dimmed while its binding is off.
Rectangle {
    id: chip

    property string combo
    property bool dimmed: false

    implicitWidth: comboText.implicitWidth + 16
    implicitHeight: comboText.implicitHeight + 8
    radius: 6
    color: "#F2F4FF"
    border.color: "#D5DBFF"

    Text {
        id: comboText

        objectName: "comboText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: chip.combo
        font.pixelSize: Styles.typography.caption.pixelSize
        font.family: "monospace"
        color: Styles.onSurface
        opacity: chip.dimmed ? 0.4 : 1
    }
}
