import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The week filter over the history screen model: "All", "This week",
// "Last week", the picker chip (its week's label while a picked week is
// active), and "Clear" while any filter is active. Each chip is in the Tab
// order, Enter or Space choosing it.
RowLayout {
    id: bar

    property QtObject model: null
    readonly property string kind: model !== null ? model.filterKind : "all"

    spacing: 8

    component FilterChip: Rectangle {
        id: chip
        property string label
        property string glyph: ""
        property bool selected: false
        property var tapped: null
        implicitHeight: 32
        implicitWidth: chipRow.implicitWidth + 24
        radius: height / 2
        color: selected ? Styles.primary : "#FFFFFF"
        border.width: selected ? 0 : 1
        border.color: Styles.divider
        Accessible.role: Accessible.Button
        Accessible.name: label
        // One filter at a time is on: a screen reader hears which.
        Accessible.checkable: true
        Accessible.checked: selected
        // A screen reader presses it as a click does.
        Accessible.onPressAction: { if (chip.tapped !== null) chip.tapped() }
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                if (chip.tapped !== null)
                    chip.tapped()
                event.accepted = true
            }
        }
        FocusRing { radius: chip.radius + 2 }
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Text {
                visible: chip.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: chip.glyph
                font.family: Styles.iconFont
                font.pixelSize: 16
                color: chip.selected ? "#FFFFFF" : Styles.onSurface
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                color: chip.selected ? "#FFFFFF" : Styles.onSurface
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: { if (chip.tapped !== null) chip.tapped() }
        }
    }

    FilterChip {
        objectName: "chipAll"
        label: "All"
        selected: bar.kind === "all"
        tapped: () => bar.model.showAllWeeks()
    }
    FilterChip {
        objectName: "chipThisWeek"
        label: "This week"
        selected: bar.kind === "thisWeek"
        tapped: () => bar.model.showThisWeek()
    }
    FilterChip {
        objectName: "chipLastWeek"
        label: "Last week"
        selected: bar.kind === "lastWeek"
        tapped: () => bar.model.showLastWeek()
    }
    FilterChip {
        objectName: "chipPickWeek"
        label: bar.model !== null ? bar.model.pickerLabel : "Pick a week"
        glyph: "\ue935"
        selected: bar.kind === "picked"
        tapped: () => bar.model.openWeekPicker()
    }
    Item { Layout.fillWidth: true }
    AppTextButton {
        objectName: "chipClear"
        visible: bar.kind !== "all"
        size: "small"
        label: "Clear"
        leadingIcon: "\ue5cd"
        action: () => bar.model.showAllWeeks()
    }
}
