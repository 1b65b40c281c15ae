import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The week picker over a WeekPickerModel: a month of weeks in which a tap
// on any day of an enabled row selects its Monday-to-Sunday week. "Select
// week" (or Enter) closes with it; "Cancel", the close button and Escape
// close without one. `closeHandler(chosen)` closes.
Rectangle {
    id: picker

    property QtObject model: null
    property var closeHandler: null

    function close(chosen) {
        if (picker.closeHandler !== null)
            picker.closeHandler(chosen)
    }

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 40
    radius: 16
    color: "#FFFFFF"
    border.color: Styles.divider
    focus: true
    Keys.onReturnPressed: picker.close(true)
    Keys.onEnterPressed: picker.close(true)
    Keys.onEscapePressed: picker.close(false)

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text { text: "Pick a week"; font.pixelSize: 18; font.weight: Font.DemiBold; color: Styles.onSurface }
            Item { Layout.fillWidth: true }
            AppIconButton {
                objectName: "pickerClose"
                size: "small"
                icon: "\ue5cd"
                tooltip: "Close"
                action: () => picker.close(false)
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Tap any day to select its Monday\u2013Sunday week."
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: Styles.secondaryText
        }
        RowLayout {
            Layout.fillWidth: true
            AppIconButton {
                objectName: "previousMonth"
                size: "small"
                icon: "\ue5cb"
                tooltip: "Previous month"
                action: () => picker.model.previousMonth()
            }
            Text {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: picker.model !== null ? picker.model.monthTitle : ""
                font.weight: Font.DemiBold
                color: Styles.onSurface
            }
            AppIconButton {
                objectName: "nextMonth"
                size: "small"
                icon: "\ue5cc"
                tooltip: "Next month"
                opacity: picker.model !== null && picker.model.nextMonthEnabled ? 1 : 0.3
                buttonEnabled: picker.model !== null && picker.model.nextMonthEnabled
                action: () => picker.model.nextMonth()
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: ["M", "T", "W", "T", "F", "S", "S"]
                Text {
                    required property string modelData
                    width: 40
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Styles.secondaryText
                }
            }
        }
        Column {
            objectName: "pickerGrid"
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Repeater {
                model: picker.model !== null ? picker.model.rows : []
                Rectangle {
                    id: weekRow
                    required property var modelData
                    required property int index
                    objectName: "pickerRow" + index
                    readonly property bool selected: modelData.selected
                    readonly property bool rowEnabled: modelData.enabled
                    width: 280
                    height: 36
                    radius: 18
                    color: selected ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.16) : "transparent"
                    Row {
                        Repeater {
                            model: weekRow.modelData.days
                            Rectangle {
                                id: cell
                                required property var modelData
                                objectName: "pickerDay(" + modelData.iso + ")"
                                width: 40
                                height: 36
                                color: "transparent"
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 30; height: 30; radius: 15
                                    color: cellMouse.containsMouse && weekRow.rowEnabled
                                           ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.08) : "transparent"
                                    Behavior on color { ColorAnimation { duration: 120 } }
                                    border.width: cell.modelData.today && !weekRow.selected ? 1 : 0
                                    border.color: Styles.primary
                                    Text {
                                        anchors.centerIn: parent
                                        text: cell.modelData.day
                                        font.pixelSize: 13
                                        font.bold: weekRow.selected || cell.modelData.today
                                        color: !weekRow.rowEnabled ? Qt.rgba(Styles.onSurface.r, Styles.onSurface.g, Styles.onSurface.b, 0.28)
                                             : weekRow.selected ? Styles.primary
                                             : cell.modelData.inMonth ? Styles.onSurface : Styles.secondaryText
                                    }
                                }
                                MouseArea {
                                    id: cellMouse
                                    anchors.fill: parent
                                    enabled: weekRow.rowEnabled
                                    hoverEnabled: true
                                    onClicked: picker.model.tapDay(cell.modelData.iso)
                                    // The day by its whole date, for a screen
                                    // reader, selected with its week and
                                    // described as today; its Press, Enter or
                                    // Space picks it as a click.
                                    Accessible.role: Accessible.Button
                                    Accessible.name: cell.modelData.spoken
                                    Accessible.description: cell.modelData.today ? "Today" : ""
                                    Accessible.selectable: true
                                    Accessible.selected: weekRow.selected
                                    Accessible.onPressAction: if (weekRow.rowEnabled) picker.model.tapDay(cell.modelData.iso)
                                    activeFocusOnTab: weekRow.rowEnabled
                                    Keys.onPressed: event => {
                                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                || event.key === Qt.Key_Space) {
                                            picker.model.tapDay(cell.modelData.iso)
                                            event.accepted = true
                                        }
                                    }
                                    FocusRing { anchors.margins: 3; radius: 15 }
                                }
                            }
                        }
                    }
                }
            }
        }
        Text {
            objectName: "selectedRange"
            Layout.alignment: Qt.AlignHCenter
            text: picker.model !== null ? picker.model.selectedRange : ""
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        RowLayout {
            Layout.fillWidth: true
            AppTextButton {
                objectName: "pickerCancel"
                label: "Cancel"
                action: () => picker.close(false)
            }
            Item { Layout.fillWidth: true }
            AppFilledButton {
                objectName: "pickerSelect"
                label: "Select week"
                action: () => picker.close(true)
            }
        }
    }
}
