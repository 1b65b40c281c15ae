import QtQuick

// The scratchpad header's small menu: a 3 x 3 grid that pins the pad to a
// corner or edge of the screen, and the three appearances it takes while
// dictation runs. It reports through its callbacks; the panel turns the
// reports into requests. A press outside the overlay window closes it, and
// so does Escape, which gives the keyboard back to its toggle. Its places
// and appearances are in the Tab order while it is open, Enter or Space
// choosing one.
Item {
    id: picker

    property OverlayPalette colours
    // The pad's anchor when it sits exactly on it, "" otherwise.
    property string selectedAnchor: ""
    property string selectedAppearance: "solid"
    // The stream of presses outside the overlay window (a signal source
    // with `clickedOutside`).
    property QtObject outsideClicks: null
    property var pointerDown: null
    property var openChanged: null
    property var anchorChosen: null
    property var appearanceChosen: null
    // The pad window's opacity for an appearance's name (the model's).
    property var opacityOf: null
    property bool open: false
    readonly property alias menu: menu
    // The places' names on the accessibility bus.
    readonly property var anchorNames: ({
        "topLeft": "Pin to the top left", "top": "Pin to the top", "topRight": "Pin to the top right",
        "left": "Pin to the left", "right": "Pin to the right",
        "bottomLeft": "Pin to the bottom left", "bottom": "Pin to the bottom", "bottomRight": "Pin to the bottom right"
    })

    // What the toggle tells of the pad: "Pinned to the top left, Glass
    // appearance", or "Not pinned, ..." after a drag off its place.
    readonly property var pinnedNames: ({
        "topLeft": "Pinned to the top left", "top": "Pinned to the top", "topRight": "Pinned to the top right",
        "left": "Pinned to the left", "right": "Pinned to the right",
        "bottomLeft": "Pinned to the bottom left", "bottom": "Pinned to the bottom",
        "bottomRight": "Pinned to the bottom right"
    })
    readonly property var appearanceLabels: ({ "solid": "Solid", "light": "Light", "glass": "Glass" })
    function placementText() {
        const place = pinnedNames[selectedAnchor] !== undefined ? pinnedNames[selectedAnchor] : "Not pinned"
        const look = appearanceLabels[selectedAppearance] !== undefined ? appearanceLabels[selectedAppearance] : "Solid"
        return place + ", " + look + " appearance"
    }

    width: 28
    height: 28

    function setOpen(next) {
        if (open === next)
            return
        open = next
        if (openChanged !== null)
            openChanged(next)
    }

    Connections {
        target: picker.outsideClicks
        function onClickedOutside() { picker.setOpen(false) }
    }

    // Escape closes the open menu; the keyboard goes back to the toggle.
    function closeByKey() {
        if (!open)
            return false
        const inside = menu.activeFocus
        setOpen(false)
        if (inside)
            toggle.forceActiveFocus()
        return true
    }
    function chooseAnchor(anchor) {
        setOpen(false)
        if (anchorChosen !== null)
            anchorChosen(anchor)
    }
    function chooseAppearance(appearance) {
        setOpen(false)
        if (appearanceChosen !== null)
            appearanceChosen(appearance)
    }
    Keys.onEscapePressed: event => event.accepted = closeByKey()

    OverlayIconButton {
        id: toggle
        objectName: "scratchpad-anchor-toggle"
        anchors.fill: parent
        colours: picker.colours
        glyph: "\ue55f"
        title: "Pin the scratchpad, or make it see-through"
        // Where the pad is pinned and how it looks, and whether the menu is
        // open, for a screen reader.
        description: picker.placementText()
        readonly property bool accessibleExpanded: picker.open
        pointerDown: () => {
            if (picker.pointerDown !== null)
                picker.pointerDown()
        }
        pressed: () => picker.setOpen(!picker.open)
    }

    Rectangle {
        id: menu
        objectName: "scratchpadAnchorMenu"
        visible: picker.open
        x: -106
        y: picker.height + 4
        z: 10
        width: content.implicitWidth + 16
        height: content.implicitHeight + 16
        radius: 8
        color: "#FFFFFF"
        border.color: picker.colours.cardBorder

        Column {
            id: content
            x: 8
            y: 8
            spacing: 8

            Grid {
                columns: 3
                spacing: 3
                Repeater {
                    model: ["topLeft", "top", "topRight", "left", "", "right", "bottomLeft", "bottom", "bottomRight"]
                    Rectangle {
                        id: cell
                        required property string modelData
                        readonly property bool selected: modelData !== "" && modelData === picker.selectedAnchor
                        objectName: modelData === "" ? "" : "scratchpad-anchor-" + modelData
                        // Each place but the middle a button named by it.
                        Accessible.ignored: modelData === ""
                        Accessible.role: Accessible.Button
                        Accessible.name: picker.anchorNames[modelData] !== undefined ? picker.anchorNames[modelData] : ""
                        Accessible.checkable: modelData !== ""
                        Accessible.checked: selected
                        Accessible.onPressAction: {
                            if (cell.modelData !== "")
                                picker.chooseAnchor(cell.modelData)
                        }
                        activeFocusOnTab: picker.open && modelData !== ""
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                picker.chooseAnchor(cell.modelData)
                                event.accepted = true
                            }
                        }
                        border.width: activeFocus ? 2 : 0
                        border.color: picker.colours.primary
                        width: 34
                        height: 22
                        radius: 4
                        visible: true
                        color: modelData === "" ? "transparent" : (selected ? picker.colours.primary : "#F1F3FE")
                        Rectangle {
                            objectName: cell.modelData === "" ? "" : "scratchpad-anchor-" + cell.modelData + "-window"
                            visible: cell.modelData !== ""
                            width: 12
                            height: 7
                            radius: 2
                            x: cell.modelData.indexOf("Left") >= 0 || cell.modelData === "left" ? 3
                               : (cell.modelData.indexOf("Right") >= 0 || cell.modelData === "right" ? cell.width - width - 3
                                                                                                   : (cell.width - width) / 2)
                            y: cell.modelData.indexOf("top") === 0 ? 3
                               : (cell.modelData.indexOf("bottom") === 0 ? cell.height - height - 3 : (cell.height - height) / 2)
                            color: cell.selected ? "#FFFFFF" : picker.colours.primary
                            opacity: cell.selected || area.containsMouse || cell.activeFocus ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 120 } }
                        }
                        MouseArea {
                            id: area
                            anchors.fill: parent
                            enabled: cell.modelData !== ""
                            hoverEnabled: true
                            onClicked: picker.chooseAnchor(cell.modelData)
                        }
                    }
                }
            }

            Row {
                spacing: 3
                Repeater {
                    model: [{ name: "solid", label: "Solid" },
                            { name: "light", label: "Light" },
                            { name: "glass", label: "Glass" }]
                    Item {
                        id: tile
                        required property var modelData
                        readonly property bool selected: modelData.name === picker.selectedAppearance
                        objectName: "scratchpad-appearance-" + modelData.name
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: picker.chooseAppearance(tile.modelData.name)
                        activeFocusOnTab: picker.open
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                picker.chooseAppearance(tile.modelData.name)
                                event.accepted = true
                            }
                        }
                        width: 36.67
                        height: 22 + 4 + label.implicitHeight
                        Rectangle {
                            objectName: "scratchpad-appearance-" + tile.modelData.name + "-swatch"
                            width: parent.width
                            height: 22
                            radius: 4
                            color: "#FFFFFF"
                            border.width: tile.selected ? 1.5 : 1
                            border.color: tile.selected || tile.activeFocus ? picker.colours.primary
                                                        : (tileArea.containsMouse ? "#8A8F99" : picker.colours.cardBorder)
                            Behavior on border.width { NumberAnimation { duration: 120 } }
                            // A miniature of the text behind the window.
                            Column {
                                anchors.centerIn: parent
                                spacing: 3
                                Repeater {
                                    model: [22, 26, 16]
                                    Rectangle {
                                        required property int modelData
                                        objectName: "swatchLine"
                                        width: modelData
                                        height: 2
                                        radius: 1
                                        color: Qt.rgba(77 / 255, 77 / 255, 77 / 255, 1)
                                    }
                                }
                            }
                            // The sheet over the lines, its opacity spread so
                            // that the three differ at this size.
                            Rectangle {
                                objectName: "scratchpad-appearance-" + tile.modelData.name + "-sheet"
                                anchors.fill: parent
                                anchors.margins: 1
                                radius: 3
                                color: "#FFFFFF"
                                border.width: 1
                                border.color: Qt.rgba(picker.colours.primary.r, picker.colours.primary.g,
                                                      picker.colours.primary.b, 0.25)
                                readonly property real padOpacity: picker.opacityOf !== null
                                                                   ? picker.opacityOf(tile.modelData.name) : 1
                                opacity: Math.min(1, Math.max(0, 1 - (1 - padOpacity) * 2.5))
                            }
                        }
                        Text {
                            id: label
                            y: 26
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.modelData.label
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            font.family: picker.colours.fontFamily
                            font.pixelSize: 10
                            font.weight: tile.selected ? 600 : Font.Normal
                            color: tile.selected ? picker.colours.primary : "#5F6368"
                        }
                        MouseArea {
                            id: tileArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: picker.chooseAppearance(tile.modelData.name)
                        }
                    }
                }
            }
        }
    }
}
