import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import Ovelin.Shell

// The searchable specialty field: typing filters the offered labels (the
// page's filter), the list opens on focus, a tap, typing, the arrow button
// or an arrow key, each time filtered by what the field holds (for the
// chosen label: every row); Escape closes it, keeping what was typed while
// the field has the keyboard, Enter picks the highlighted row. Focusing
// the field selects its text; losing the focus closes the list at the end
// of that frame, unless a row was picked in it, a press is down on the list
// or the field has the focus again, and brings the chosen label back. The
// picker's own writes of the chosen label into the field are no typing.
// The list floats in the window's overlay (no scrolling area around the
// field cuts it) and opens above the field. A screen reader hears the row
// an arrow key highlights (the keyboard stays in the field) and whether
// the arrow button's list is open; a pick gives the keyboard to
// `afterChoice` when it takes it (the save it enables), else to the arrow
// button, never to the page behind.
Item {
    id: picker

    property var labels: []
    property string selected: ""
    property bool pickerEnabled: true
    // function(text) -> the matching labels.
    property var filter: null
    // function(label).
    property var choose: null
    // The control that takes the keyboard after a pick, when it can.
    property Item afterChoice: null
    property bool open: false
    property int highlighted: -1
    property var options: labels
    // Set while the picker writes the chosen specialty into the field.
    property bool suppressTextEvents: false
    // A row was picked since the end of the frame in which the field last
    // lost the focus.
    property bool optionChosenThisFrame: false
    readonly property alias field: field
    readonly property alias optionsBox: optionsBox
    // The list's height: its rows with 8 px above and below, or the
    // no-match line, at most 280.
    readonly property real optionsHeight: options.length === 0
                                          ? 48 : Math.min(Math.max(options.length * 44 + 16, 48), 280)

    function filterOptions(text) {
        options = filter !== null ? filter(text) : labels
        // The chosen label's row, else the row highlighted before, kept
        // within the new rows.
        const at = options.indexOf(selected)
        highlighted = options.length === 0 ? 0
                      : at >= 0 ? at : Math.min(Math.max(highlighted, 0), options.length - 1)
    }
    function refreshOptions(text) {
        filterOptions(text)
        open = true
    }
    // Opens only an enabled picker's closed list.
    function openOptions() {
        if (pickerEnabled && !open)
            refreshOptions(field.text)
    }
    function writeField(text) {
        suppressTextEvents = true
        field.text = text
        suppressTextEvents = false
    }
    // A choice made in the frame that took the focus away (a pick drops the
    // focus itself) keeps the chosen label in the field.
    function onFieldFocusLost() {
        Qt.callLater(() => {
            const chosen = optionChosenThisFrame
            optionChosenThisFrame = false
            if (chosen || optionsPress.active || field.activeFocus)
                return
            open = false
            writeField(selected)
        })
    }
    // Where the list goes, relative to the picker: 6 px above the field,
    // at least 8 px below the window's top (with no room above it covers
    // the field rather than leave the window), and sideways within the
    // window.
    function optionsPlace(layer) {
        if (layer === null)
            return Qt.rect(0, -6 - optionsHeight, width, optionsHeight)
        const w = Math.min(Math.max(width, 200), layer.width)
        const at = mapToItem(layer, 0, 0)
        const top = Math.min(Math.max(at.y - 6 - optionsHeight, 8), layer.height - 48)
        const left = Math.min(Math.max(at.x, 0), layer.width - w)
        return Qt.rect(left - at.x, top - at.y, w, optionsHeight)
    }
    // Placed as it opens, and again at every frame while open: it follows
    // the field when the page scrolls or lays itself out again, and keeps
    // to the window's edges there too.
    function placeOptions() {
        const at = optionsPlace(Overlay.overlay)
        if (at.x !== optionsPopup.x || at.y !== optionsPopup.y || at.width !== optionsPopup.width
                || at.height !== optionsPopup.height) {
            optionsPopup.x = at.x
            optionsPopup.y = at.y
            optionsPopup.width = at.width
            optionsPopup.height = at.height
        }
    }
    // The chosen label comes back unless the field is still being typed in.
    function closeOptions() {
        open = false
        if (!field.activeFocus)
            writeField(selected)
    }
    function moveHighlight(delta) {
        if (!open)
            refreshOptions(field.text)
        if (options.length === 0)
            return
        highlighted = Math.min(Math.max(highlighted + delta, 0), options.length - 1)
        scrollToHighlighted()
        highlightAnnouncer.say(options[highlighted], (highlighted + 1) + " of " + options.length)
    }
    // The highlighted row goes to the top of the list, as far as the list
    // scrolls, in a short ease-out glide.
    function scrollToHighlighted() {
        const furthest = Math.max(list.contentHeight - list.height, 0)
        listScroll.stop()
        listScroll.to = Math.min(Math.max(highlighted * 44, 0), furthest)
        listScroll.start()
    }
    // The field shows the picked label and lets the keyboard go.
    function pick(label) {
        optionChosenThisFrame = true
        open = false
        choose(label)
        writeField(label)
        field.focus = false
        const next = afterChoice !== null && afterChoice.visible && afterChoice.interactive !== false
                     ? afterChoice : toggle
        next.forceActiveFocus(Qt.TabFocusReason)
        // The choice counts until the end of this frame only.
        Qt.callLater(() => { optionChosenThisFrame = false })
    }

    objectName: "specialtyPicker"
    implicitHeight: 40
    onSelectedChanged: if (!field.activeFocus) writeField(selected)
    // New rows from the server while the list is open: filtered again by
    // what the field holds.
    onLabelsChanged: if (open) refreshOptions(field.text)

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
                select(0, length)
                picker.openOptions()
            } else {
                picker.onFieldFocusLost()
            }
        }
        onTextChanged: {
            if (picker.suppressTextEvents || !activeFocus)
                return
            picker.filterOptions(text)
            picker.openOptions()
        }
        // A tap opens the list, also on the focused field after Escape.
        onPressed: if (!picker.open) picker.refreshOptions(field.text)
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
    LiveAnnouncer {
        id: highlightAnnouncer
        objectName: "specialtyHighlightAnnouncer"
    }
    AppIconButton {
        id: toggle

        // A screen reader hears whether the list is open.
        readonly property bool accessibleExpanded: picker.open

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
                picker.refreshOptions(field.text)
            }
        }
    }
    onOpenChanged: if (open) placeOptions()
    onOptionsHeightChanged: if (open) placeOptions()
    Connections {
        target: picker.open ? picker.Window.window : null
        function onAfterAnimating() { picker.placeOptions() }
    }

    Popup {
        id: optionsPopup

        visible: picker.open
        // The field keeps the keyboard. A press outside both the field and
        // the list closes it (one on a page's bare background takes no
        // focus from the field).
        focus: false
        closePolicy: Popup.CloseOnPressOutsideParent
        onClosed: if (picker.open) picker.closeOptions()
        padding: 0
        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: -4
                radius: 12
                color: Qt.rgba(0, 0, 0, 0.10)
            }
        }
        contentItem: Rectangle {
            id: optionsBox
            objectName: "specialtyOptions"
            radius: 12
            color: "#FFFFFF"
            border.color: "#D1D1D6"
            // A press down on the list keeps it open while the field loses
            // the focus to it.
            PointHandler { id: optionsPress }
            Text {
                objectName: "noMatchingSpecialties"
                visible: picker.options.length === 0
                anchors.centerIn: parent
                text: "No matching specialties"
                color: Styles.secondaryText
            }
            ListView {
                id: list
                objectName: "specialtyRows"
                anchors.fill: parent
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                clip: true
                model: picker.options
                NumberAnimation {
                    id: listScroll
                    target: list
                    property: "contentY"
                    duration: 90
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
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
}
