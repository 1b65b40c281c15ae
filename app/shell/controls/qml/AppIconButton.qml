import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ovelin.Shell

// The square, label-less button: a glyph of the icon font or a one-colour
// SVG asset (which wins when both are given), three sizes, a spinner while
// loading, an optional tooltip; keyboard behaviour as the text buttons.
T.Control {
    id: button

    property string icon: ""
    property string svgAsset: ""
    property color color: "#1A1A1A"
    property string size: "medium"
    property bool isLoading: false
    property bool buttonEnabled: true
    property var action: null
    property string semanticLabel: ""
    property string tooltip: ""
    // The glyph's size, the size's own unless a compact control asks for
    // another.
    property real glyphSize: metrics.glyph

    readonly property bool interactive: Styles.isInteractive(buttonEnabled, isLoading, action !== null)
    readonly property bool focusHighlighted: visualFocus && interactive
    readonly property color glyphColor: buttonEnabled ? color : "#999999"
    readonly property var metrics: Styles.iconButtonMetrics(size)

    function handleTap() {
        if (interactive)
            action()
    }

    // A button that turns inert while it has the keyboard keeps its place
    // in the Tab order until the keyboard leaves it: the toolkit cannot
    // take an item with the keyboard out of it.
    focusPolicy: interactive || activeFocus ? Qt.TabFocus : Qt.NoFocus
    implicitWidth: metrics.box
    implicitHeight: metrics.box
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: semanticLabel !== "" ? semanticLabel : tooltip
    // A screen reader presses it as a click does.
    Accessible.onPressAction: button.handleTap()
    Keys.onPressed: event => {
        if (interactive && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            button.handleTap()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 6
        color: mouse.containsMouse && button.interactive ? "#F1F3FE" : "transparent"
        // The press's ink: the highlight while pressed and the ripple.
        Rectangle {
            objectName: "pressedHighlight"
            anchors.fill: parent
            radius: 6
            visible: mouse.pressed && button.interactive
            color: Qt.rgba(0xCF / 255, 0xD6 / 255, 0xFC / 255, 0.2)
        }
        InkRipple {
            id: ink

            anchors.fill: parent
            color: Qt.rgba(0xA0 / 255, 0xAD / 255, 0xF8 / 255, 0.3)
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -2
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: button.focusHighlighted ? Qt.rgba(0x40 / 255, 0x5B / 255, 0xF2 / 255, 0.4) : "transparent"
        }
    }

    contentItem: Item {
        Text {
            objectName: "glyph"
            anchors.centerIn: parent
            visible: !button.isLoading && button.svgAsset === ""
            text: button.icon
            font.family: Styles.iconFont
            font.pixelSize: button.glyphSize
            color: button.glyphColor
        }
        TintedImage {
            objectName: "picture"
            anchors.centerIn: parent
            visible: !button.isLoading && button.svgAsset !== ""
            asset: button.svgAsset
            size: button.glyphSize
            tint: button.glyphColor
        }
        Spinner {
            anchors.centerIn: parent
            visible: button.isLoading
            size: button.metrics.glyph
            color: button.glyphColor
        }
    }

    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: button.interactive ? Qt.LeftButton : Qt.NoButton
        cursorShape: button.interactive ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        onClicked: button.handleTap()
        onPressed: mouse => ink.spreadFrom(mouse.x, mouse.y)
        onReleased: ink.fadeOut()
        onCanceled: ink.fadeOut()
    }

    AppToolTip {
        visible: button.tooltip !== "" && mouse.containsMouse
        text: button.tooltip
    }
}
