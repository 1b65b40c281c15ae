import QtQuick
import QtQuick.Controls

// Keeps the keyboard on something a user can see and a screen reader can
// name, in the window it is in: the control that takes the keyboard is
// scrolled into view in each scrolling area that holds it, innermost first
// (a Tab to a card's button below the window's edge), and when the keyboard
// falls to nothing (a dialog closed, or the control that had it went away)
// it goes back to the page's control that had it last, while that one is
// still shown and enabled.
Item {
    id: keeper

    // The page's control that had the keyboard last (never one of a
    // dialog's, which go with it).
    property Item last: null
    readonly property Item focused: Window.activeFocusItem

    objectName: "keyboardFocusKeeper"
    // The page's control is kept at once: a dialog it opens takes the
    // keyboard before a later look.
    onFocusedChanged: {
        if (focused !== null && focused !== Window.contentItem && !inDialog(focused))
            last = focused
        Qt.callLater(settle)
    }
    Connections {
        target: keeper.Window.window
        function onActiveChanged() { Qt.callLater(keeper.settle) }
    }

    function inDialog(item) {
        const layer = keeper.Overlay.overlay
        for (let node = item; node !== null; node = node.parent) {
            if (node === layer)
                return true
        }
        return false
    }
    function usable(item) {
        return item !== null && item.visible && item.enabled && item.width > 0 && item.height > 0
    }
    function settle() {
        const window = keeper.Window.window
        if (window === null || !window.active)
            return
        const now = keeper.Window.activeFocusItem
        if (now === null || now === keeper.Window.contentItem) {
            if (usable(last))
                last.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        reveal(now)
    }
    // A Flickable (a ScrollView's and a ListView's included).
    function scrolls(node) {
        return node.contentItem !== undefined && node.contentY !== undefined && node.contentX !== undefined
                && node.flickableDirection !== undefined
    }
    function reveal(item) {
        for (let node = item.parent; node !== null; node = node.parent) {
            if (!scrolls(node) || node.contentItem === null)
                continue
            const box = item.mapToItem(node.contentItem, 0, 0)
            const y = shown(node.contentY, node.height, node.originY, node.contentHeight, box.y, item.height)
            if (y !== node.contentY)
                node.contentY = y
            const x = shown(node.contentX, node.width, node.originX, node.contentWidth, box.x, item.width)
            if (x !== node.contentX)
                node.contentX = x
        }
    }
    // The scroll offset that shows [at, at + size] in a view of `view` at
    // `offset` over content from `origin` of `content`: unchanged while it
    // is wholly shown, else just far enough (its start first when it is
    // larger than the view).
    function shown(offset, view, origin, content, at, size) {
        if (content <= view)
            return offset
        let next = offset
        if (at < offset || size > view)
            next = at
        else if (at + size > offset + view)
            next = at + size - view
        return Math.max(origin, Math.min(origin + content - view, next))
    }
}
