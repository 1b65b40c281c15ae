import QtQuick

// Everything outside the spotlight rectangle is covered by four boxes that
// swallow taps: above, below, left and right of it. Without a rectangle
// the barrier is empty.
Item {
    id: barrier

    // {left, top, right, bottom} in this item's coordinates, or null.
    property var spotlight: null

    readonly property bool active: spotlight !== null && spotlight !== undefined

    objectName: "spotlightBarrier"

    Repeater {
        model: barrier.active ? [
            {name: "above", x: 0, y: 0, width: barrier.width, height: barrier.spotlight.top},
            {name: "below", x: 0, y: barrier.spotlight.bottom, width: barrier.width,
             height: barrier.height - barrier.spotlight.bottom},
            {name: "left", x: 0, y: barrier.spotlight.top, width: barrier.spotlight.left,
             height: barrier.spotlight.bottom - barrier.spotlight.top},
            {name: "right", x: barrier.spotlight.right, y: barrier.spotlight.top,
             width: barrier.width - barrier.spotlight.right,
             height: barrier.spotlight.bottom - barrier.spotlight.top},
        ] : []
        delegate: MouseArea {
            required property var modelData
            objectName: "spotlightBarrier_" + modelData.name
            x: modelData.x
            y: modelData.y
            width: Math.max(0, modelData.width)
            height: Math.max(0, modelData.height)
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }
}
