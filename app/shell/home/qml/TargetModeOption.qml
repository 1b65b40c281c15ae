import QtQuick
import QtQuick.Templates as T
import Ovelin.Shell

// One row of a chip's menu: icon, title and subtitle, and a spinner while
// loading or a check mark when selected. Inert while loading or disabled.
T.Control {
    id: option

    property string icon
    property string title
    property string subtitle: ""
    property bool selected: false
    property bool loading: false
    property bool disabled: false
    property bool autofocus: false
    property var color: null
    property var tapHandler: null
    readonly property bool interactive: !disabled && !loading
    readonly property color accent: color !== null ? color : "#1132EE"

    function activate() {
        if (interactive && tapHandler !== null)
            tapHandler()
    }

    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    Component.onCompleted: if (autofocus && interactive) forceActiveFocus(Qt.TabFocusReason)
    implicitHeight: 48
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: title
    // The current choice is checked; the subtitle says why an option is
    // off ("Not detected").
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: selected
    // A screen reader presses it as a click does.
    Accessible.onPressAction: option.activate()
    Keys.onPressed: event => {
        if (interactive && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            option.activate()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 8
        color: option.interactive && (mouse.containsMouse || option.activeFocus || option.selected) ? "#F1F3FE" : "transparent"
    }
    contentItem: Item {
        // 6 in from either side, the title 13 px: "Hotkey Settings" reads
        // whole in the hotkey chip's 170 wide menu.
        Row {
            x: 6
            width: parent.width - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                text: option.icon
                font.family: Styles.iconFont
                font.pixelSize: 18
                color: option.disabled ? "#CCCCCC" : option.selected ? option.accent : "#666666"
                anchors.verticalCenter: parent.verticalCenter
            }
            // The title's column takes what the trailing spinner or check
            // mark does not: with neither ("Hotkey Settings") all of it.
            Column {
                width: parent.width - 18 - 12 - (trailing.visible ? 16 + 12 : 0)
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "optionTitle"
                    width: parent.width
                    elide: Text.ElideRight
                    text: option.title
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: option.disabled ? "#CCCCCC" : option.selected ? "#0A1E8F"
                         : option.color !== null ? option.color : "#1A1A1A"
                }
                Text {
                    objectName: "optionSubtitle"
                    visible: option.subtitle !== ""
                    width: parent.width
                    elide: Text.ElideRight
                    text: option.subtitle
                    font.pixelSize: 12
                    color: option.disabled ? "#CCCCCC" : "#666666"
                }
            }
            Item {
                id: trailing
                visible: option.loading || option.selected
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                Spinner {
                    objectName: "optionSpinner"
                    anchors.fill: parent
                    visible: option.loading
                    size: 16
                }
                Text {
                    objectName: "optionCheck"
                    visible: !option.loading && option.selected
                    text: "\ue5ca"
                    font.family: Styles.iconFont
                    font.pixelSize: 16
                    color: option.accent
                }
            }
        }
    }
    MouseArea {
        id: mouse

        objectName: "optionMouse"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: option.interactive ? Qt.LeftButton : Qt.NoButton
        cursorShape: option.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: option.activate()
    }
}
