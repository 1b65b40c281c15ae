import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The card of every snackbar and of the outage banner: the type's mark,
// the title and message, an optional action and close control, framed in
// the type's accent colour.
Item {
    id: banner

    property string type: "info"
    property string title
    property string message: ""
    property var closeHandler: null
    property string actionLabel: ""
    property var actionHandler: null
    property bool actionBelow: false
    // The action button's leading glyph of the icon font; none: a label
    // alone.
    property string actionIcon: ""
    // The title's text style ({pixelSize, weight, italic}); none: the
    // typography's default.
    property var titleStyle: null
    // A glyph of the icon font in place of the type's mark picture.
    property string markGlyph: ""
    readonly property bool showsAction: actionLabel !== "" && actionHandler !== null
    readonly property color accent: Styles.statusAccent(type)

    // Read out as an alert: a screen reader announces the notice by its
    // title and gives its message as the description.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: banner.title
    Accessible.description: banner.message

    implicitWidth: card.implicitWidth + 40
    implicitHeight: card.implicitHeight + 32

    RingShadow {
        objectName: "alertShadow"
        box: card
        color: Qt.rgba(0, 0, 0, 0.10)
        offsetY: 4
        spread: 2
        blur: 16
    }
    Rectangle {
        id: card

        objectName: "alertCard"
        x: 20
        y: 16
        width: banner.width - 40
        implicitWidth: column.implicitWidth + 24
        implicitHeight: column.implicitHeight + 24
        height: implicitHeight
        radius: 8
        color: "#FFFFFF"
        border.color: banner.accent

        ColumnLayout {
            id: column

            x: 12
            y: 12
            width: card.width - 24
            spacing: 4

            // 12 px after the mark, 8 px before the close control.
            RowLayout {
                spacing: 0
                Layout.fillWidth: true

                Rectangle {
                    objectName: "mark"
                    Layout.alignment: Qt.AlignTop
                    width: 24
                    height: 24
                    radius: 6
                    color: Styles.statusTint(banner.type)
                    Text {
                        objectName: "markGlyph"
                        anchors.centerIn: parent
                        visible: banner.markGlyph !== ""
                        text: banner.markGlyph
                        font.family: Styles.iconFont
                        font.pixelSize: 16
                        color: banner.accent
                    }
                    TintedImage {
                        objectName: "markPicture"
                        anchors.centerIn: parent
                        visible: banner.markGlyph === ""
                        asset: Styles.alertMark(banner.type)
                        size: 16
                        tint: banner.accent
                    }
                }
                ColumnLayout {
                    objectName: "alertTexts"
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    spacing: 4
                    Item { implicitHeight: 0 }
                    Text {
                        objectName: "alertTitle"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: banner.title
                        wrapMode: Text.Wrap
                        font.pixelSize: banner.titleStyle !== null ? banner.titleStyle.pixelSize
                                                                   : Styles.typography.body.pixelSize
                        font.weight: banner.titleStyle !== null ? banner.titleStyle.weight : Font.DemiBold
                        font.italic: banner.titleStyle !== null && banner.titleStyle.italic === true
                        color: Styles.onSurface
                    }
                    Text {
                        objectName: "alertMessage"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        visible: banner.message !== ""
                        text: banner.message
                        wrapMode: Text.Wrap
                        font.pixelSize: Styles.typography.secondary.pixelSize
                        color: Styles.secondaryText
                    }
                    AppSecondaryButton {
                        objectName: "alertAction"
                        visible: banner.showsAction && !banner.actionBelow
                        size: "small"
                        label: banner.actionLabel
                        leadingIcon: banner.actionIcon
                        action: banner.actionHandler
                    }
                }
                // The close control: the glyph in 4 px of padding on a
                // transparent rounded surface whose press leaves its ink.
                Rectangle {
                    id: close

                    objectName: "alertClose"
                    readonly property bool focusHighlighted: activeFocus && focusReason === Qt.TabFocusReason

                    function activate() {
                        if (banner.closeHandler !== null)
                            banner.closeHandler()
                    }

                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: 8
                    visible: banner.closeHandler !== null
                    implicitWidth: 24
                    implicitHeight: 24
                    radius: 4
                    color: "transparent"
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    Accessible.onPressAction: close.activate()
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            close.activate()
                            event.accepted = true
                        }
                    }

                    InkRipple {
                        id: closeInk

                        objectName: "alertCloseInk"
                        anchors.fill: parent
                        color: Qt.rgba(0, 0, 0, 0.12)
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "\ue5cd"
                        font.family: Styles.iconFont
                        font.pixelSize: 16
                        color: "#999999"
                    }
                    FocusRing {
                        radius: 6
                        shown: close.focusHighlighted
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onPressed: mouse => closeInk.spreadFrom(mouse.x, mouse.y)
                        onReleased: closeInk.fadeOut()
                        onCanceled: closeInk.fadeOut()
                        onClicked: close.activate()
                    }
                }
            }
            AppSecondaryButton {
                objectName: "alertActionBelow"
                Layout.alignment: Qt.AlignRight
                visible: banner.showsAction && banner.actionBelow
                size: "small"
                label: banner.actionLabel
                leadingIcon: banner.actionIcon
                action: banner.actionHandler
            }
        }
    }
}
