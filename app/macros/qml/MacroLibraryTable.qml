import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The library's table: sortable heads, one 56-high row per macro of the
// page, and the pager after the rows. Down and Up move the keyboard from
// row to row (it stays on the first and the last). The rows are drawn anew
// at each change of the list: the keyboard that was on a row goes back to
// that macro's row.
Item {
    id: table

    property var model: null
    // The macro whose row had the keyboard last; null once the keyboard
    // went to another control of the page.
    property var keysMacroId: null
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        const item = focusedItem
        if (item === null || !item.activeFocusOnTab)
            return
        for (let node = item; node !== null; node = node.parent) {
            if (node.macroRowId !== undefined) {
                keysMacroId = node.macroRowId
                return
            }
            if (node === table.Overlay.overlay)
                return
        }
        keysMacroId = null
    }
    // The row of the macro `id` takes the keyboard; false when the page
    // has no such row.
    function focusMacro(id) {
        const list = model !== null ? model.rows : []
        const index = list.findIndex(r => r.id === id)
        if (index < 0)
            return false
        focusRow(index)
        return true
    }
    // After a redraw: the keyboard fell into the list, or to nothing.
    function restoreKeys() {
        const now = Window.activeFocusItem
        if (keysMacroId !== null && (now === null || now === rows || now === Window.contentItem))
            focusMacro(keysMacroId)
    }
    Connections {
        target: table.model
        function onChanged() { Qt.callLater(table.restoreKeys) }
    }

    // The row at `index` takes the keyboard, scrolled into view.
    function focusRow(index) {
        if (index < 0 || index >= rows.count)
            return
        rows.currentIndex = index
        rows.positionViewAtIndex(index, ListView.Contain)
        const row = rows.itemAtIndex(index)
        if (row !== null)
            row.keyTarget.forceActiveFocus(Qt.TabFocusReason)
    }
    readonly property real flexible: Math.max(0, width - 112 - 188 - 28 - 32)
    readonly property real triggerWidth: flexible * 2 / 5
    readonly property real contentWidth: flexible * 3 / 5

    objectName: "macroTable"

    function arrow(column) {
        if (table.model === null || table.model.sortColumn !== column)
            return ""
        return table.model.sortDescending ? " \u2193" : " \u2191"
    }
    // What the arrow shows, in words.
    function sortState(column) {
        if (table.model === null || table.model.sortColumn !== column)
            return ""
        return table.model.sortDescending ? "Sorted descending" : "Sorted ascending"
    }

    Row {
        id: head

        x: 16
        height: 40
        Button {
            objectName: "sort-trigger"
            width: table.triggerWidth
            height: 40
            flat: true
            text: "Audio Trigger" + table.arrow("trigger")
            Accessible.name: "Audio Trigger"
            Accessible.description: table.sortState("trigger")
            onClicked: table.model.toggleSort("trigger")
        }
        Text {
            width: table.contentWidth
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: "Macro Content"
            font.bold: true
        }
        Button {
            objectName: "sort-source"
            width: 112
            height: 40
            flat: true
            text: "Source" + table.arrow("source")
            Accessible.name: "Source"
            Accessible.description: table.sortState("source")
            onClicked: table.model.toggleSort("source")
        }
        Text {
            width: 188
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: "Status"
            font.bold: true
        }
    }
    ListView {
        id: rows

        objectName: "macroRows"
        anchors.top: head.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: table.model !== null ? table.model.rows : []
        delegate: Rectangle {
            id: row

            required property var modelData
            required property int index
            objectName: "macroRow-" + modelData.id
            readonly property alias keyTarget: rowArea
            readonly property var macroRowId: modelData.id
            width: rows.width
            height: 56
            color: rowArea.containsMouse ? "#F9FAFB" : "transparent"
            readonly property color textColour: modelData.muted ? Styles.secondaryText : Styles.onSurface

            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Styles.divider }
            // The row is read whole by its control below: its texts are
            // not read again one by one.
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: table.triggerWidth
                    Accessible.ignored: true
                    text: row.modelData.trigger
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.textColour
                }
                Text {
                    width: table.contentWidth
                    Accessible.ignored: true
                    text: row.modelData.content
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.textColour
                }
                Text {
                    width: 112
                    Accessible.ignored: true
                    text: row.modelData.source
                    elide: Text.ElideRight
                    color: row.textColour
                }
                Item {
                    width: 188
                    height: 28
                    MacroStatusChip {
                        visible: row.modelData.statusLabel !== ""
                        label: row.modelData.statusLabel
                        explanation: row.modelData.statusExplanation
                        conflict: row.modelData.conflict
                        readAlone: false
                    }
                }
                Text { width: 28; text: "\u203A"; color: Styles.secondaryText; font.pixelSize: 18; Accessible.ignored: true }
            }
            MouseArea {
                id: rowArea

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: table.model.openMacro(row.modelData.id)
                // A screen reader reads the whole row (its trigger, content,
                // source and status) and opens the macro by it; the
                // keyboard by Enter or Space on the row, which Tab reaches.
                Accessible.role: Accessible.Button
                Accessible.name: [row.modelData.trigger, row.modelData.content, row.modelData.source,
                                  row.modelData.statusLabel].filter(part => part !== "").join(", ")
                Accessible.description: row.modelData.statusExplanation
                Accessible.onPressAction: table.model.openMacro(row.modelData.id)
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        table.model.openMacro(row.modelData.id)
                        event.accepted = true
                    }
                }
                Keys.onUpPressed: table.focusRow(row.index - 1)
                Keys.onDownPressed: table.focusRow(row.index + 1)
                FocusRing { anchors.margins: 2; radius: 4 }
            }
        }
        footer: Row {
            objectName: "macroPager"
            height: 56
            x: 16
            spacing: 12
            Text {
                objectName: "macroRecords"
                anchors.verticalCenter: parent.verticalCenter
                text: table.model !== null ? table.model.recordsText : ""
            }
            Button {
                objectName: "previousPage"
                Accessible.name: "Previous page"
                visible: table.model !== null && table.model.pageCount > 1
                enabled: table.model !== null && table.model.page > 0
                text: "\u2039"
                AppToolTip {
                    visible: parent.hovered
                    text: "Previous page"
                }
                onClicked: table.model.setPage(table.model.page - 1)
            }
            Text {
                objectName: "macroPageText"
                anchors.verticalCenter: parent.verticalCenter
                text: table.model !== null ? table.model.pageText : ""
            }
            Button {
                objectName: "nextPage"
                Accessible.name: "Next page"
                visible: table.model !== null && table.model.pageCount > 1
                enabled: table.model !== null && table.model.page < table.model.pageCount - 1
                text: "\u203A"
                AppToolTip {
                    visible: parent.hovered
                    text: "Next page"
                }
                onClicked: table.model.setPage(table.model.page + 1)
            }
        }
    }
}
