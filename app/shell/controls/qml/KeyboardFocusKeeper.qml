import QtQuick
import QtQuick.Controls

// Keeps the keyboard on something a user can see and a screen reader can
// name, in the window it is in: the control that takes the keyboard is
// scrolled into view in each scrolling area that holds it, innermost first
// (a Tab to a card's button below the window's edge), and when the keyboard
// falls to nothing (a dialog closed, or the control that had it went away)
// it goes back to the latest of the page's controls that had it and are
// still shown and enabled; fallen to a route's scope, the route gives it to
// its page. No control that is not shown keeps it: one of a
// closed dialog or menu (which the toolkit hands it back to when another
// dialog closes) gives it to that page control too, one of a page no longer
// shown to the page now shown (its route scope decides).
Item {
    id: keeper

    // The page's controls that had the keyboard, the latest last (never one
    // of a dialog's, which go with it).
    property var recent: []
    readonly property Item last: recent.length > 0 ? recent[recent.length - 1] : null
    readonly property Item focused: Window.activeFocusItem

    objectName: "keyboardFocusKeeper"
    // The page's control is kept at once: a dialog it opens takes the
    // keyboard before a later look.
    onFocusedChanged: {
        if (focused !== null && focused !== Window.contentItem && !inDialog(focused) && usable(focused))
            remember(focused)
        Qt.callLater(settle)
    }
    Connections {
        target: keeper.Window.window
        function onActiveChanged() { Qt.callLater(keeper.settle) }
    }
    // The control with the keyboard hidden where it is (one turned off
    // loses the keyboard to its scope by itself).
    Connections {
        target: keeper.focused
        function onVisibleChanged() { Qt.callLater(keeper.settle) }
    }

    function remember(item) {
        const kept = recent.filter(other => other !== null && other !== item)
        kept.push(item)
        recent = kept.slice(-8)
    }
    // The latest page control still shown takes the keyboard; false when
    // there is none.
    function restore() {
        for (let i = recent.length - 1; i >= 0; --i) {
            if (usable(recent[i])) {
                recent[i].forceActiveFocus(Qt.TabFocusReason)
                return true
            }
        }
        return false
    }
    // The innermost route scope around `item` that is shown, or null.
    function routeScopeOf(item) {
        for (let node = item.parent; node !== null; node = node.parent) {
            if (node.isRouteFocusScope === true && node.visible)
                return node
        }
        return null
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
            restore()
            return
        }
        // A route's scope itself, or a loader in it: the control that had
        // the keyboard there went away (the system check's "Back" with its
        // page).
        if (now.isRouteFocusScope === true) {
            now.repair()
            return
        }
        if (now.sourceComponent !== undefined && now.status !== undefined) {
            const scope = routeScopeOf(now)
            if (scope !== null)
                scope.repair()
            else
                restore()
            return
        }
        if (!now.visible || !now.enabled) {
            const scope = inDialog(now) ? null : routeScopeOf(now)
            if (scope !== null)
                scope.repair()
            else
                restore()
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
