import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The open scratchpad above the pill: the resize hint, the card with its
// header buttons, the no-field notice and the pad's text area, and eight
// resize handles along the card. The text area is the pad editor's: it
// reports its changes, focus and key presses to `model.padEditor`, which
// puts the main side's text into it. The compact form (a second flow shown
// over the pad) has neither notice nor hint, and its text area gives up
// what the height left to the panel cannot hold. The pad's formatting is
// drawn over the editor's document by `model.padEditor`.
Item {
    id: panel

    property QtObject model
    property OverlayPalette colours
    property bool compact: false
    // The overlay window's height, logical pixels: what the size toggle
    // offers.
    property real windowHeight: 0
    property real dpr: 1
    // The height the overlay's card area offers, and (compact) what of it
    // is left to the panel; negative: no limit.
    property real availableHeight: 0
    property real remainingHeight: -1
    // The text area as the overlay's sizing gives it: it grows with the
    // text, shrinks after a pause, follows a resize of the window. The text
    // is measured laid out 50 px narrower than the width the screen offers.
    readonly property real usualTextAreaHeight: model !== null && availableHeight > 0
        ? (model.padHeightRevision, model.padTextAreaHeight(padLine.height, editor.text.length > 0 ? padMeasure.contentHeight : 0,
                                                            availableHeight))
        : 160
    // The card around the compact text area: margins, header and gap.
    readonly property real compactChrome: 16 + 28 + 12 + 16
    readonly property real textAreaHeight: compact && remainingHeight >= 0
        ? Math.max(0, Math.min(usualTextAreaHeight, remainingHeight - compactChrome))
        : usualTextAreaHeight
    readonly property QtObject pad: model ? model.padEditor : null
    readonly property alias editor: editor
    readonly property alias card: card
    readonly property alias resizeHint: resizeHint
    readonly property alias picker: picker
    readonly property bool hasText: editor.text.trim().length > 0
    readonly property bool resizeHintShown: !compact && pad !== null && pad.resizeHintShown
    readonly property bool noFieldNoticeShown: !compact && pad !== null && pad.noFieldNoticeShown

    objectName: "scratchpadPanel"
    implicitHeight: column.implicitHeight

    FontMetrics {
        id: padLine
        font: editor.font
    }
    Text {
        id: padMeasure
        visible: false
        width: Math.max(1, panel.width - 50)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font: editor.font
        text: editor.text.length > 0 ? editor.text : " "
    }

    component PadButton: Rectangle {
        id: button
        property string label
        // The chip's icon before its label, a glyph of the icon font.
        property string glyph
        property bool primary: false
        property var pressed: null
        readonly property bool enabledNow: enabled
        function press() {
            if (!button.enabled)
                return
            panel.model.disarmDrag()
            if (button.pressed !== null)
                button.pressed()
        }
        implicitWidth: content.implicitWidth + 24
        height: 28
        radius: 14
        activeFocusOnTab: enabled
        Accessible.role: Accessible.Button
        Accessible.name: label
        // A screen reader presses it as a click does, and Enter or Space
        // while it has the keyboard.
        Accessible.onPressAction: press()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                button.press()
                event.accepted = true
            }
        }
        opacity: enabled ? 1 : 0.35
        color: primary ? panel.colours.primary : "transparent"
        border.width: primary ? 0 : 1
        border.color: panel.colours.cardBorder
        // The light highlight under the pointer, over either colour.
        Rectangle {
            objectName: "hoverHighlight"
            anchors.fill: parent
            radius: parent.radius
            color: button.primary ? Qt.rgba(1, 1, 1, 0.16) : panel.colours.lightTint
            visible: button.enabled && (chipMouse.containsMouse || button.activeFocus)
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: panel.colours.primary
            visible: button.activeFocus
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            Text {
                objectName: "chipIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.glyph !== ""
                text: button.glyph
                font.family: panel.colours.iconFont
                font.pixelSize: 16
                color: caption.color
                Accessible.ignored: true
            }
            Text {
                id: caption
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                font.family: panel.colours.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: button.primary ? panel.colours.textOnPrimary : panel.colours.darkText
            }
        }
        MouseArea {
            id: chipMouse
            anchors.fill: parent
            enabled: button.enabled
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: panel.model.disarmDrag()
            onClicked: {
                if (button.pressed !== null)
                    button.pressed()
            }
        }
    }
    Column {
        id: column
        width: parent.width
        spacing: 0

        Rectangle {
            id: resizeHint
            objectName: "resizeHint"
            visible: panel.resizeHintShown
            anchors.horizontalCenter: parent.horizontalCenter
            // 80 px narrower than the panel, whatever size it is given.
            width: Math.max(0, panel.width - 80)
            clip: true
            height: visible ? 32 : 0
            radius: 8
            color: panel.colours.cardBackground
            border.color: panel.colours.cardBorder
            Row {
                id: hintRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue85b"
                    font.family: panel.colours.iconFont
                    font.pixelSize: 16
                    color: panel.colours.darkText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Drag any edge of the scratchpad to resize"
                    font.family: panel.colours.fontFamily
                    font.pixelSize: 12
                    color: panel.colours.darkText
                }
                OverlayIconButton {
                    objectName: "dismissResizeHint"
                    colours: panel.colours
                    pointerDown: () => panel.model.disarmDrag()
                    glyph: "\ue5cd"
                    title: "Dismiss resize hint"
                    pressed: () => panel.pad.dismissNotice("ovelin_dareduziv_scratchpad_resize_hint_v2")
                }
            }
        }
        Item {
            width: 1
            height: resizeHint.visible ? 8 : 0
        }

        Rectangle {
            id: card
            objectName: "scratchpadCard"
            width: parent.width
            height: cardColumn.implicitHeight + 32
            radius: 16
            color: panel.colours.cardBackground
            border.width: 0

            // A 1-px border in the accent gradient, left to right.
            GradientBorder {
                objectName: "scratchpadCardBorder"
                anchors.fill: parent
                borderWidth: 1
                radius: card.radius
                colors: panel.colours.accentGradient
            }

            // The pointer over the card shows the pad solid (unless an
            // appearance just chosen is being shown).
            HoverHandler {
                onHoveredChanged: {
                    if (panel.model)
                        panel.model.padPointer(hovered)
                }
            }

            Column {
                id: cardColumn
                x: 16
                y: 16
                width: card.width - 32
                spacing: 12

                Row {
                    id: header
                    // The picker's menu opens over what follows.
                    z: 2
                    width: parent.width
                    height: 28
                    spacing: 8
                    Text {
                        id: title
                        anchors.verticalCenter: parent.verticalCenter
                        width: header.width - buttons.width - 8
                        text: "Scratchpad"
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font.family: panel.colours.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: panel.colours.darkText
                    }
                    Row {
                        id: buttons
                        spacing: 8
                        PadButton {
                            objectName: "transferButton"
                            primary: true
                            glyph: "\ue163"
                            label: panel.model && panel.model.plainTransfer ? "Transfer plain" : "Transfer text"
                            enabled: panel.hasText
                            pressed: () => panel.model.transferPad()
                        }
                        PadButton {
                            objectName: "deleteButton"
                            glyph: "\ue872"
                            label: "Delete text"
                            enabled: panel.hasText
                            pressed: () => panel.model.deletePad()
                        }
                        Row {
                            spacing: 4
                            OverlayIconButton {
                                objectName: "sizeToggle"
                                colours: panel.colours
                                pointerDown: () => panel.model.disarmDrag()
                                glyph: panel.windowHeight >= 512 ? "\ue5d1" : "\ue5d0"
                                title: panel.windowHeight >= 512 ? "Make scratchpad smaller" : "Make scratchpad larger"
                                pressed: () => panel.model.togglePadSize(panel.windowHeight, panel.dpr)
                            }
                            ScratchpadAnchorPicker {
                                id: picker
                                colours: panel.colours
                                selectedAnchor: panel.model ? panel.model.padAnchor : ""
                                selectedAppearance: panel.model ? panel.model.padAppearance : "solid"
                                outsideClicks: panel.model
                                pointerDown: () => panel.model.disarmDrag()
                                openChanged: open => panel.model.padPopupOpen(open)
                                anchorChosen: anchor => panel.model.choosePadAnchor(anchor)
                                appearanceChosen: appearance => panel.model.choosePadAppearance(appearance)
                                opacityOf: appearance => panel.model ? panel.model.appearanceOpacity(appearance) : 1
                            }
                            OverlayIconButton {
                                objectName: "closeButton"
                                colours: panel.colours
                                pointerDown: () => panel.model.disarmDrag()
                                glyph: "\ue5cd"
                                title: "Close scratchpad"
                                pressed: () => panel.model.closePad()
                            }
                        }
                    }
                }

                Rectangle {
                    id: notice
                    objectName: "noFieldNotice"
                    visible: panel.noFieldNoticeShown
                    width: parent.width
                    height: visible ? noticeText.implicitHeight + 16 : 0
                    radius: 8
                    color: "#F1F3FE"
                    Text {
                        id: noticeText
                        x: 8
                        y: 8
                        width: parent.width - 48
                        text: "No text field was selected, so your dictation is here. Transfer it when you are ready."
                        wrapMode: Text.Wrap
                        font.family: panel.colours.fontFamily
                        font.pixelSize: 12
                        color: panel.colours.darkText
                    }
                    OverlayIconButton {
                        objectName: "dismissNotice"
                        colours: panel.colours
                        pointerDown: () => panel.model.disarmDrag()
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: "\ue5cd"
                        title: "Dismiss notice"
                        pressed: () => panel.pad.dismissNotice("ovelin_dareduziv_scratchpad_no_field_notice_v1")
                    }
                }

                ScrollView {
                    id: scroll
                    width: parent.width
                    height: panel.textAreaHeight
                    clip: true
                    TextArea {
                        id: editor
                        objectName: "padEditor"
                        // Named by the card's title, written through its
                        // editable text; its hint describes it.
                        readonly property string accessibleName: "Scratchpad"
                        Accessible.name: accessibleName
                        Accessible.description: placeholderText
                        // 8 px on every side, whatever the style adds.
                        padding: 8
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 8
                        bottomPadding: 8
                        wrapMode: TextEdit.Wrap
                        placeholderText: "Dictate or type here"
                        placeholderTextColor: "#8A8F99"
                        color: panel.colours.ink
                        font.family: panel.colours.fontFamily
                        font.pixelSize: 15
                        selectByMouse: true
                        // The selection outlives the focus; without the
                        // focus the pad's highlighter draws it (white on
                        // blue, bold), not the field.
                        persistentSelection: true
                        selectionColor: activeFocus ? palette.highlight : "transparent"
                        selectedTextColor: activeFocus ? palette.highlightedText : "#FFFFFF"
                        // Selecting text never drags the window.
                        onPressed: {
                            if (panel.model)
                                panel.model.skipNextPress()
                        }
                        Component.onCompleted: {
                            if (panel.pad)
                                panel.pad.attach(editor)
                        }
                        Component.onDestruction: {
                            if (panel.pad)
                                panel.pad.attach(null)
                        }
                        onTextChanged: if (panel.pad) panel.pad.editorChanged()
                        onSelectionStartChanged: if (panel.pad) panel.pad.editorChanged()
                        onSelectionEndChanged: if (panel.pad) panel.pad.editorChanged()
                        onActiveFocusChanged: if (panel.pad) panel.pad.focusChanged(activeFocus)
                        // Tab and Shift+Tab go on to the pad's and the
                        // pill's buttons (Escape gives the keyboard back,
                        // the screen's).
                        function moveFocus(forward) {
                            const next = editor.nextItemInFocusChain(forward)
                            if (next !== null && next !== editor)
                                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                        }
                        Keys.onTabPressed: moveFocus(true)
                        Keys.onBacktabPressed: moveFocus(false)
                        Keys.onPressed: event => {
                            if (panel.pad)
                                event.accepted = panel.pad.keyPressed(event.key, event.modifiers, event.isAutoRepeat)
                        }
                    }
                }
            }

            // The eight resize handles: edge bits left 1, right 2, top 4,
            // bottom 8.
            Repeater {
                model: [
                    { edges: 4, cursor: Qt.SizeVerCursor },
                    { edges: 8, cursor: Qt.SizeVerCursor },
                    { edges: 1, cursor: Qt.SizeHorCursor },
                    { edges: 2, cursor: Qt.SizeHorCursor },
                    { edges: 5, cursor: Qt.SizeFDiagCursor },
                    { edges: 6, cursor: Qt.SizeBDiagCursor },
                    { edges: 9, cursor: Qt.SizeBDiagCursor },
                    { edges: 10, cursor: Qt.SizeFDiagCursor }
                ]
                MouseArea {
                    required property var modelData
                    readonly property int edges: modelData.edges
                    readonly property bool corner: (edges & 3) !== 0 && (edges & 12) !== 0
                    objectName: "scratchpad-resize-" + edges
                    cursorShape: modelData.cursor
                    width: corner ? 14 : ((edges & 3) !== 0 ? 8 : card.width - 28)
                    height: corner ? 14 : ((edges & 12) !== 0 ? 8 : card.height - 28)
                    x: (edges & 1) !== 0 ? 0 : ((edges & 2) !== 0 ? card.width - width : 14)
                    y: (edges & 4) !== 0 ? 0 : ((edges & 8) !== 0 ? card.height - height : 14)
                    onPressed: panel.model.startPadResize(edges, panel.dpr)
                }
            }
        }
    }
}
