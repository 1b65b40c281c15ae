import QtQuick

// A box's shadow drawn as rings fading outward, so that every renderer
// draws it (the software one too): `spread` beyond the box, then half the
// `blur` fading out over `rings` steps, moved by the offset. Placed before
// the box it shades among its siblings, or inside it below it (z -1).
Item {
    id: shadow

    property Item box: null
    property color color: Qt.rgba(0, 0, 0, 0.1)
    property real radius: box ? box.radius : 0
    property real spread: 0
    property real blur: 0
    property real offsetX: 0
    property real offsetY: 0
    property int rings: 5

    readonly property bool insideBox: box !== null && box === parent
    x: box ? (insideBox ? 0 : box.x) + offsetX : 0
    y: box ? (insideBox ? 0 : box.y) + offsetY : 0
    width: box ? box.width : 0
    height: box ? box.height : 0

    Repeater {
        model: shadow.rings
        Rectangle {
            required property int index
            readonly property real grow: shadow.spread + shadow.blur / 2 * index / shadow.rings

            x: -grow
            y: -grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: shadow.radius + grow
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.color.a / shadow.rings)
        }
    }
}
