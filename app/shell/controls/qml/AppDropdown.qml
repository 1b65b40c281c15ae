import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ovelin.Shell

// The app's single-choice select field. The closed field shows the chosen
// option; the option menu opens in the window's overlay 4 px below (or
// above) it, optionally with a search box. Fully keyboard-operable; a press
// anywhere outside the field and the menu closes it without moving focus.
// The rules live in AppDropdownModel.
T.Control {
    id: field

    property alias items: dropdown.items
    property alias value: dropdown.value
    property alias searchable: dropdown.searchable
    property alias fieldHeight: dropdown.fieldHeight
    property alias maxMenuHeight: dropdown.maxMenuHeight
    property string label: ""
    property string searchHint: "Search…"
    property color borderColor: Styles.outlineVariant
    property bool hasBorderColor: false
    property real borderWidth: 1
    // Called with the picked value when it differs from `value`.
    property var changeHandler: null
    readonly property alias model: dropdown
    readonly property bool isOpen: dropdown.isOpen
    property var menuEntry: null
    property bool hovered_: false
    readonly property bool keyboardFocused: activeFocus || (menuEntry !== null && menuEntry.searchFocused)

    function fieldTop() {
        const layer = field.Window.contentItem
        return layer !== null ? field.mapToItem(layer, 0, 0).y : 0
    }
    function overlayHeight() {
        const layer = field.Window.contentItem
        return layer !== null ? layer.height : 0
    }
    function laidOut() { return field.Window.contentItem !== null && field.height > 0 }
    function applyKey(event, fromSearch) {
        const outcome = dropdown.handleKey(event.key, event.modifiers, fromSearch, fieldTop(), overlayHeight())
        if (outcome === AppDropdownModel.Passed)
            return
        event.accepted = true
        if (outcome === AppDropdownModel.FocusNext)
            field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        else if (outcome === AppDropdownModel.FocusPrevious)
            field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    }

    AppDropdownModel {
        id: dropdown
        onChanged: value => {
            if (field.changeHandler !== null)
                field.changeHandler(value)
        }
        onFocusFieldRequested: field.forceActiveFocus()
        onOpenChanged: {
            if (isOpen && field.menuEntry === null) {
                field.menuEntry = menuLayer.createObject(field.Window.contentItem, { field: field })
            } else if (!isOpen && field.menuEntry !== null) {
                field.menuEntry.destroy()
                field.menuEntry = null
            }
        }
    }

    focusPolicy: dropdown.isEnabled ? Qt.StrongFocus : Qt.NoFocus
    implicitWidth: 240
    implicitHeight: dropdown.fieldHeight
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.ComboBox
    Accessible.role: accessibleRole
    Accessible.name: label
    Accessible.description: dropdown.selectedLabel
    // A screen reader opens and closes the list as a click does.
    Accessible.onPressAction: dropdown.toggle(field.fieldTop(), field.overlayHeight(), field.laidOut())
    Keys.onPressed: event => field.applyKey(event, false)
    Component.onDestruction: {
        if (menuEntry !== null)
            menuEntry.destroy()
    }

    background: Rectangle {
        radius: 6
        color: !dropdown.isEnabled ? Styles.surfaceContainerLow
                                    : (field.hovered_ && !dropdown.isOpen ? Styles.surfaceContainer : Styles.surface)
        border.width: field.borderWidth
        border.color: !dropdown.isEnabled ? Qt.rgba(Styles.outlineVariant.r, Styles.outlineVariant.g, Styles.outlineVariant.b, 0.5)
                      : (dropdown.isOpen || field.keyboardFocused ? Styles.primary
                         : (field.hasBorderColor ? field.borderColor : Styles.outlineVariant))
        Behavior on color { ColorAnimation { duration: 120 } }
        Behavior on border.color { ColorAnimation { duration: 120 } }
    }
    contentItem: Item {
        Row {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 0
            Text {
                id: chosen
                objectName: "dropdownChosenLabel"
                width: parent.width - arrow.width - 4 - (badge.visible ? badge.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: dropdown.selectedLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                color: dropdown.selectedLabel !== "" && dropdown.isEnabled ? Styles.onSurface : Styles.onSurfaceVariant
            }
            Item { width: badge.visible ? 8 : 0; height: 1 }
            Text {
                id: badge
                visible: dropdown.selectedTrailing !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: dropdown.selectedTrailing
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#6B6B73"
            }
            Item { width: 4; height: 1 }
            Text {
                id: arrow
                anchors.verticalCenter: parent.verticalCenter
                font.family: Styles.iconFont
                font.pixelSize: 24
                text: dropdown.isOpen ? "\ue5c7" : "\ue5c5"
                color: dropdown.isEnabled ? Styles.onSurface : Styles.onSurfaceVariant
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: dropdown.isEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onEntered: field.hovered_ = true
            onExited: field.hovered_ = false
            onClicked: dropdown.toggle(field.fieldTop(), field.overlayHeight(), field.laidOut())
        }
    }

    Component {
        id: menuLayer
        AppDropdownMenu {}
    }
}
