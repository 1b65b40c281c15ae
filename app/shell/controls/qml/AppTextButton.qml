import QtQuick
import QtQuick.Templates as T
import Ovelin.Shell

// The shared text button: one interaction model for the seven variants,
// whose colours come from the style table. Enter and Space activate it only
// while it has keyboard focus; a press dragged off the button is
// cancelled; a button without `action`, loading or not enabled is inert.
T.Control {
    id: button

    property string variant: "AppSecondaryButton"
    property string label
    property string size: "medium"
    property string leadingIcon: ""
    property string trailingIcon: ""
    property bool isLoading: false
    property bool buttonEnabled: true
    property var action: null
    property string semanticLabel: ""

    readonly property bool interactive: Styles.isInteractive(buttonEnabled, isLoading, action !== null)
    readonly property bool focusHighlighted: visualFocus && interactive
    readonly property bool hovered_: mouse.containsMouse && interactive
    readonly property bool pressed_: mouse.pressed && mouse.containsMouse && interactive
    readonly property var metrics: Styles.buttonMetrics(size)
    readonly property var look: Styles.buttonLook(variant, buttonEnabled, pressed_, hovered_, focusHighlighted)

    function handleTap() {
        if (interactive)
            action()
    }

    // A button that turns inert while it has the keyboard keeps its place
    // in the Tab order until the keyboard leaves it: the toolkit cannot
    // take an item with the keyboard out of it.
    focusPolicy: interactive || activeFocus ? Qt.TabFocus : Qt.NoFocus
    // From the parts' own widths: the label's shown width follows the
    // button's, so the row's width cannot size the button.
    readonly property real contentImplicitWidth: labelText.implicitWidth
        + (leadingIcon !== "" ? metrics.iconSize + metrics.iconLabelGap : 0)
        + (trailingIcon !== "" ? metrics.iconSize + metrics.iconLabelGap : 0)

    implicitWidth: Math.max(metrics.minWidth, contentImplicitWidth + 2 * metrics.horizontalPadding)
    implicitHeight: Math.max(metrics.minHeight, row.implicitHeight + 2 * metrics.verticalPadding)

    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: semanticLabel !== "" ? semanticLabel : label
    // A screen reader presses it as a click does.
    Accessible.onPressAction: button.handleTap()
    Accessible.focusable: interactive
    Keys.onPressed: event => {
        if (interactive && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            button.handleTap()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 6
        // A rectangle whose colour is transparent draws no gradient either:
        // the gradient's own first colour stands under it.
        color: button.look.gradient ? Styles.gradientStops()[0] : button.look.fill
        border.width: button.look.hasOutline ? 1 : 0
        border.color: button.look.outline
        gradient: button.look.gradient ? fillGradient : null

        Gradient {
            id: fillGradient

            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Styles.gradientStops()[0] }
            GradientStop { position: 0.5; color: Styles.gradientStops()[1] }
            GradientStop { position: 1.0; color: Styles.gradientStops()[2] }
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: (button.hovered_ || button.focusHighlighted) ? button.look.ink : "transparent"
        }
        // The press's ink: the highlight over the whole fill while pressed,
        // and a ripple spreading from where the press went down.
        Rectangle {
            objectName: "pressedHighlight"
            anchors.fill: parent
            radius: 6
            visible: button.pressed_
            color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.2)
        }
        InkRipple {
            id: ink

            anchors.fill: parent
            color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.3)
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -2
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: Styles.focusRing(button.focusHighlighted)
        }
    }

    contentItem: Item {
        clip: true

        Row {
            id: row

            objectName: "content"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: button.metrics.iconLabelGap
            visible: !button.isLoading

            Text {
                visible: button.leadingIcon !== ""
                text: button.leadingIcon
                font.family: Styles.iconFont
                font.pixelSize: button.metrics.iconSize
                color: button.look.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: labelText

                objectName: "label"
                text: button.label
                elide: Text.ElideRight
                width: Math.min(implicitWidth, button.width - 2 * button.metrics.horizontalPadding
                                - (button.leadingIcon !== "" ? button.metrics.iconSize + button.metrics.iconLabelGap : 0)
                                - (button.trailingIcon !== "" ? button.metrics.iconSize + button.metrics.iconLabelGap : 0))
                font.pixelSize: button.metrics.labelPixelSize
                font.weight: Font.Bold
                color: button.look.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: button.trailingIcon !== ""
                text: button.trailingIcon
                font.family: Styles.iconFont
                font.pixelSize: button.metrics.iconSize
                color: button.look.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Spinner {
            objectName: "spinner"
            anchors.centerIn: parent
            visible: button.isLoading
            size: button.metrics.iconSize
            strokeWidth: 0.5
            color: button.look.foreground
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
}
