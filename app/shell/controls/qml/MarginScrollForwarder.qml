import QtQuick

// Hands wheel turns and touchpad pans over the empty side margins of a
// centred page to the page's scroll view, which registers itself with
// `registerScrollView`. Over the scroll view itself the view handles them.
Item {
    id: forwarder

    readonly property bool isMarginScrollForwarder: true
    property var scrollView: null
    default property alias content: inner.data

    function registerScrollView(view) { scrollView = view }

    function target(x, y) {
        const view = scrollView
        if (view === null || !view.visible || view.width <= 0)
            return null
        const p = view.mapFromItem(forwarder, x, y)
        const inside = p.x >= 0 && p.y >= 0 && p.x < view.width && p.y < view.height
        return inside ? null : view
    }
    function scrollBy(view, dy) {
        const maxY = Math.max(0, view.contentHeight - view.height)
        view.contentY = Math.max(0, Math.min(maxY, view.contentY + dy))
    }

    Item {
        id: inner

        anchors.fill: parent
    }
    WheelHandler {
        id: wheel

        property real velocity: 0
        property real lastTime: 0

        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const view = forwarder.target(point.position.x, point.position.y)
            if (view === null) {
                event.accepted = false
                return
            }
            const dy = event.pixelDelta.y !== 0 ? -event.pixelDelta.y : -event.angleDelta.y
            if (dy !== 0)
                forwarder.scrollBy(view, dy)
            const now = Date.now()
            if (event.pixelDelta.y !== 0 && lastTime > 0 && now > lastTime)
                velocity = dy / (now - lastTime) * 1000
            lastTime = now
            if (event.phase === Qt.ScrollEnd && velocity !== 0) {
                view.flick(0, -velocity)
                velocity = 0
                lastTime = 0
            }
        }
    }
}
