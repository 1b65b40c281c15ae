import QtQuick
import Ovelin.Shell

// Wraps an element and, while the pointer rests on it, shows a bubble with
// a title and an explanation below it; any scroll of the nearest view
// scrolling around it hides the bubble.
Item {
    id: tile

    property string title
    property string description
    default property alias content: holder.data
    property var bubble: null
    // The scrolling view around the tile, watched while the bubble shows.
    property var scrollPosition: null

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // The nearest flickable around the tile (a list, or a scroll view's
    // content); null when none scrolls it.
    function enclosingScrollView() {
        for (let up = tile.parent; up !== null; up = up.parent) {
            if (up.contentY !== undefined && up.flickableDirection !== undefined)
                return up
        }
        return null
    }
    function show() {
        if (bubble !== null || width <= 0 || height <= 0)
            return
        const layer = tile.Window.contentItem
        if (layer === null)
            return
        const target = tile.mapToItem(layer, 0, 0, width, height)
        scrollPosition = enclosingScrollView()
        bubble = bubbleComponent.createObject(layer, { target: target })
    }
    function hide() {
        scrollPosition = null
        if (bubble !== null)
            bubble.destroy()
        bubble = null
    }

    Component.onDestruction: hide()
    Connections {
        target: tile.scrollPosition
        function onContentYChanged() { tile.hide() }
        function onContentXChanged() { tile.hide() }
    }

    Item { id: holder; anchors.fill: parent }
    HoverHandler {
        onHoveredChanged: hovered ? tile.show() : tile.hide()
    }

    Component {
        id: bubbleComponent
        Item {
            id: entry
            property rect target
            anchors.fill: parent
            z: 950
            UpCaret {
                width: 12
                height: 6
                x: entry.target.x + entry.target.width / 2 - 6
                y: entry.target.y + entry.target.height + 6
                color: "#FFFFFF"
            }
            Rectangle {
                objectName: "hintBubble"
                width: Math.min(280, Math.max(120, hint.implicitWidth + 24))
                height: hint.implicitHeight + 20
                x: Math.max(8, Math.min(entry.width - width - 8,
                                        entry.target.x + entry.target.width / 2 - width / 2))
                y: entry.target.y + entry.target.height + 12
                radius: 10
                color: "#FFFFFF"
                // The panel's shadow: rings fading outward, a little lower
                // than the panel (drawn by every renderer).
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        z: -1
                        x: -1 - index
                        y: 1 - index
                        width: parent.width + 2 + 2 * index
                        height: parent.height + 2 + 2 * index
                        radius: 11 + index
                        color: Qt.rgba(0, 0, 0, 0.04)
                    }
                }
                Column {
                    id: hint
                    x: 12
                    y: 10
                    width: Math.min(256, Math.max(titleText.implicitWidth, descriptionText.implicitWidth))
                    spacing: 2
                    Text {
                        id: titleText
                        width: parent.width
                        text: tile.title
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Styles.onSurface
                    }
                    Text {
                        id: descriptionText
                        width: parent.width
                        text: tile.description
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: "#6B6B73"
                    }
                }
            }
        }
    }
}
