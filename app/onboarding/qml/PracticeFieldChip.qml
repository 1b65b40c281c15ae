import QtQuick
import Ovelin.Shell

// One field of the practice form: its value, or "{{key}}" with spaces as
// "_" while empty (a value of spaces counts as a value). The current field
// glows with the pulse and shows a caret that blinks with it.
Rectangle {
    id: chip

    property string fieldKey: ""
    property string value: ""
    property bool active: false
    property bool highlighted: false
    property real pulse: 0

    readonly property string label: value !== "" ? value : "{{" + fieldKey.replace(/ /g, "_") + "}}"

    signal tapped()

    objectName: "practiceFieldChip"
    implicitWidth: Math.min(labelText.implicitWidth, 300) + (active ? 8 : 0) + 8
    implicitHeight: Math.max(labelText.implicitHeight, 18) + 4
    width: implicitWidth
    height: implicitHeight
    radius: 5
    color: active || highlighted ? "#E3ECFF" : (value !== "" ? "transparent" : "#F1F3F4")
    border.width: active ? 2 * pulse + 0.5 : (highlighted ? 1.5 : 0)
    border.color: Qt.rgba(0.1, 0.35, 0.95, active ? 0.18 * pulse + 0.06 : 0.1)

    Text {
        id: labelText
        objectName: "practiceFieldChipLabel"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 300)
        text: chip.label
        textFormat: Text.PlainText
        maximumLineCount: 2
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        font.pixelSize: Styles.typography.body.pixelSize
        font.weight: chip.highlighted ? Font.DemiBold : Font.Normal
        color: chip.active || chip.highlighted ? Styles.primary : (chip.value !== "" ? Styles.onSurface : Styles.secondaryText)
    }
    Rectangle {
        objectName: "practiceFieldCaret"
        visible: chip.active
        x: labelText.x + labelText.width + 2
        anchors.verticalCenter: parent.verticalCenter
        width: 2
        height: 18
        color: Styles.primary
        opacity: chip.pulse > 0.5 ? 1 : 0.15
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
        Accessible.role: Accessible.Button
        Accessible.name: chip.label
        Accessible.onPressAction: chip.tapped()
    }
}
