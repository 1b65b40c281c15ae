import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// A macro's status in the library: a rounded label with an icon, the
// explanation as a tooltip on hover. Conflicts are drawn in the warning
// colours, turned-off macros in the neutral ones.
Rectangle {
    id: chip

    property string label
    property string explanation
    property bool conflict: false
    // Read on its own; a row that reads the status itself says no.
    property bool readAlone: true

    objectName: "macroStatusChip"
    implicitHeight: 28
    implicitWidth: Math.min(188, row.implicitWidth + 16)
    radius: 8
    color: conflict ? "#FFF4E5" : "#F1F3F5"
    border.color: conflict ? "#F5A524" : "#D0D5DD"

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        x: 8
        spacing: 4
        // The icon font's warning and info icons: the system's fonts need
        // not have the symbols.
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.conflict ? "\ue002" : "\ue88e"
            color: chip.conflict ? "#B54708" : "#475467"
            font.family: Styles.iconFont
            font.pixelSize: 14
        }
        Text {
            objectName: "macroStatusLabel"
            width: Math.min(implicitWidth, 188 - 36)
            text: chip.label
            // What the tooltip explains, for a screen reader.
            Accessible.description: chip.explanation
            Accessible.ignored: !chip.readAlone
            elide: Text.ElideRight
            color: chip.conflict ? "#B54708" : "#475467"
            font.pixelSize: 13
        }
    }
    HoverHandler { id: hover }
    AppToolTip {
        visible: hover.hovered && chip.explanation !== ""
        text: chip.explanation
    }
}
