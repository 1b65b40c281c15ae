import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The option menu of an AppDropdown, in the window's overlay: a press
// outside it and its field closes it without moving focus.
Item {
    id: layer

    property Item field: null
    readonly property var dropdown: field !== null ? field.model : null
    readonly property bool searchFocused: search.activeFocus
    readonly property point fieldPos: field !== null ? field.mapToItem(layer, 0, 0) : Qt.point(0, 0)

    anchors.fill: parent
    z: 900

    function scrollHighlight() {
        if (dropdown === null)
            return
        const target = dropdown.scrollTarget(list.contentY, list.height,
                                             Math.max(0, list.contentHeight - list.height))
        if (target >= 0)
            list.contentY = target
    }

    Connections {
        target: layer.dropdown
        function onScrollHighlightRequested() { Qt.callLater(layer.scrollHighlight) }
    }
    Component.onCompleted: {
        if (dropdown !== null && dropdown.searchable)
            search.forceActiveFocus()
        Qt.callLater(scrollHighlight)
    }

    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            const p = layer.fieldPos
            const onField = mouse.x >= p.x && mouse.x < p.x + layer.field.width
                            && mouse.y >= p.y && mouse.y < p.y + layer.field.height
            mouse.accepted = false
            if (!onField)
                layer.dropdown.close(false)
        }
    }

    // The card shadow under the menu.
    RingShadow {
        objectName: "dropdownMenuShadow"
        box: menu
        color: Qt.rgba(0, 0, 0, 0.10)
        offsetY: 4
        blur: 16
    }
    Rectangle {
        id: menu
        objectName: "dropdownMenu"
        x: layer.fieldPos.x
        y: layer.dropdown !== null && layer.dropdown.opensUpward
           ? layer.fieldPos.y - 4 - height : layer.fieldPos.y + layer.field.height + 4
        width: layer.field !== null ? layer.field.width : 0
        height: Math.min(layer.dropdown !== null ? layer.dropdown.menuMaxHeight : 0, column.implicitHeight)
        radius: 12
        color: Styles.surface
        border.width: 1
        border.color: Styles.outlineVariant
        clip: true
        MouseArea { anchors.fill: parent }

        Item {
            id: column
            width: parent.width
            height: parent.height
            implicitHeight: (searchBox.visible ? searchBox.height : 0)
                            + (list.count === 0 ? 40 : list.count * 40 + 6)
            Rectangle {
                id: searchBox
                visible: layer.dropdown !== null && layer.dropdown.searchable
                width: parent.width
                height: layer.dropdown !== null ? layer.dropdown.fieldHeight : 0
                color: "transparent"
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Styles.outlineVariant }
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: Styles.iconFont
                        font.pixelSize: 18
                        text: "\ue8b6"
                        color: Styles.onSurfaceVariant
                    }
                    TextInput {
                        id: search
                        objectName: "dropdownSearch"
                        width: parent.width - 26
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 15
                        color: Styles.onSurface
                        clip: true
                        text: layer.dropdown !== null ? layer.dropdown.searchText : ""
                        onTextEdited: layer.dropdown.searchText = text
                        Keys.onPressed: event => layer.field.applyKey(event, true)
                        Text {
                            visible: search.text === ""
                            text: layer.field !== null ? layer.field.searchHint : ""
                            font.pixelSize: 15
                            color: Styles.onSurfaceVariant
                        }
                    }
                }
            }
            Text {
                visible: list.count === 0
                y: searchBox.visible ? searchBox.height : 0
                width: parent.width
                height: 40
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "No items found"
                font.pixelSize: 15
                color: Styles.onSurfaceVariant
            }
            ListView {
                id: list
                objectName: "dropdownList"
                visible: count > 0
                y: searchBox.visible ? searchBox.height : 0
                width: parent.width
                height: Math.max(0, menu.height - y)
                topMargin: 3
                bottomMargin: 3
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: layer.dropdown !== null ? layer.dropdown.filteredItems : []
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    x: 3
                    width: list.width - 6
                    height: 40
                    radius: 6
                    color: modelData.chosen ? Styles.primaryContainer
                           : (layer.dropdown && index === layer.dropdown.highlightedIndex ? Styles.surfaceContainerLow : "transparent")
                    // The badge follows the label; a long label gives way to it.
                    Text {
                        id: rowLabel
                        objectName: "dropdownRowLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        width: Math.min(implicitWidth, parent.width - 24 - (rowBadge.visible ? rowBadge.width + 8 : 0))
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        color: modelData.chosen ? Styles.onPrimaryContainer : Styles.onSurface
                    }
                    Text {
                        id: rowBadge
                        objectName: "dropdownRowBadge"
                        visible: modelData.trailing !== ""
                        x: rowLabel.x + rowLabel.width + 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.trailing
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#6B6B73"
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onEntered: if (layer.dropdown) layer.dropdown.highlightedIndex = index
                        onClicked: layer.dropdown.select(index)
                    }
                }
            }
        }
    }
}
