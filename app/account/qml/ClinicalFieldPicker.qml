import QtQuick
import QtQuick.Controls.Basic as Basic
import Ovelin.Shell

// The searchable specialty field: typing filters the offered labels (the
// page's filter), the list opens on focus, a tap, typing, the arrow button
// or an arrow key; Escape closes it restoring the chosen label, Enter
// picks the highlighted row.
Item {
    id: picker

    property var labels: []
    property string selected: ""
    property bool pickerEnabled: true
    // function(text) -> the matching labels.
    property var filter: null
    // function(label).
    property var choose: null
    property bool open: false
    property int highlighted: -1
    property var options: labels
    readonly property alias field: field

    function refreshOptions(text) {
        options = filter !== null ? filter(text) : labels
        open = true
        highlighted = Math.max(0, options.indexOf(selected))
    }
    function closeOptions() {
        open = false
        field.text = selected
    }
    function moveHighlight(delta) {
        if (!open)
            refreshOptions("")
        if (options.length === 0)
            return
        highlighted = Math.min(Math.max(highlighted + delta, 0), options.length - 1)
        list.positionViewAtIndex(highlighted, ListView.Contain)
    }
    function pick(label) {
        open = false
        choose(label)
        field.text = label
    }

    objectName: "specialtyPicker"
    implicitHeight: 40
    onSelectedChanged: if (!field.activeFocus) field.text = selected

    Basic.TextField {
        id: field
        objectName: "specialtyField"
        anchors.fill: parent
        enabled: picker.pickerEnabled
        placeholderText: "Pick a specialty"
        // Read out by the section's title: the hint goes once a label shows.
        Accessible.name: "Medical specialty"
        leftPadding: 34
        rightPadding: 36
        text: picker.selected
        background: Rectangle {
            radius: 8
            border.color: field.activeFocus ? Styles.primary : "#D1D1D6"
            color: "#FFFFFF"
        }
        onActiveFocusChanged: {
            if (activeFocus) {
                selectAll()
                picker.refreshOptions("")
            } else {
                picker.closeOptions()
            }
        }
        onTextEdited: picker.refreshOptions(text)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                picker.open = false
                event.accepted = true
            } else if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                picker.moveHighlight(event.key === Qt.Key_Down ? 1 : -1)
                event.accepted = true
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && picker.open
                       && picker.options.length > 0) {
                picker.pick(picker.options[picker.highlighted])
                event.accepted = true
            }
        }
        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            font.family: Styles.iconFont
            font.pixelSize: 18
            text: "\ue8b6"
            color: Styles.secondaryText
        }
    }
    AppIconButton {
        objectName: "specialtyToggle"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        icon: picker.open ? "\ue5ce" : "\ue5cf"
        tooltip: picker.open ? "Close" : "Open specialties"
        buttonEnabled: picker.pickerEnabled
        action: () => {
            if (picker.open) {
                picker.closeOptions()
            } else {
                field.forceActiveFocus()
                picker.refreshOptions("")
            }
        }
    }
    Rectangle {
        objectName: "specialtyOptions"
        visible: picker.open
        z: 20
        y: picker.height + 4
        width: picker.width
        height: picker.options.length > 0 ? Math.min(280, picker.options.length * 44 + 16) : 52
        radius: 12
        color: "#FFFFFF"
        border.color: "#D1D1D6"
        Text {
            objectName: "noMatchingSpecialties"
            visible: picker.options.length === 0
            anchors.centerIn: parent
            text: "No matching specialties"
            color: Styles.secondaryText
        }
        ListView {
            id: list
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            clip: true
            model: picker.options
            delegate: Rectangle {
                required property string modelData
                required property int index
                objectName: "specialtyRow"
                width: ListView.view.width
                height: 44
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                Accessible.selected: index === picker.highlighted
                Accessible.onPressAction: picker.pick(modelData)
                color: index === picker.highlighted ? "#E6EBFF" : "transparent"
                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    textFormat: Text.PlainText
                    color: Styles.onSurface
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: picker.highlighted = index
                    onClicked: picker.pick(modelData)
                }
            }
        }
    }
}
