import QtQuick
import QtQuick.Controls

// Wraps one routed page and, whenever a page with a new route key is shown,
// moves keyboard focus into it after the frame: it keeps focus already
// usefully inside, else gives it to the first registered page host, else to
// its own anchor, so that the page's shortcuts see the keys. The anchor is
// the page's pane on the accessibility bus, named `pageName`: a screen
// reader says which page the keyboard landed on.
FocusScope {
    id: scope

    property string routeKey
    property string pageName: ""
    readonly property bool isRouteFocusScope: true
    // The page hosts registered by PagePanel, in order of preference.
    property var registered: []
    property int repairs: 0
    default property alias content: anchor.data
    readonly property alias anchorItem: anchor

    function register(item) {
        if (registered.indexOf(item) < 0)
            registered = registered.concat([item])
    }
    function unregister(item) {
        registered = registered.filter(candidate => candidate !== item)
    }
    // The open dialog `item` lies in (the overlay's child that holds it),
    // or null for an item of the pages.
    function dialogOf(item) {
        const overlay = scope.Overlay.overlay
        for (let node = item; node !== null && overlay !== null; node = node.parent) {
            if (node.parent === overlay)
                return node
        }
        return null
    }
    // The top-most route: the last dialog shown over a dialog barrier, or
    // null while no dialog covers the pages.
    function topDialog() {
        const overlay = scope.Overlay.overlay
        if (overlay === null)
            return null
        let covered = false
        let top = null
        for (let i = 0; i < overlay.children.length; ++i) {
            const child = overlay.children[i]
            if (child.isDialogBarrier === true)
                covered = covered || child.visible
            else if (covered && child.visible)
                top = child
        }
        return top
    }
    // Shown, and in the top-most route: a page under a dialog never pulls
    // the focus back to itself.
    function usable(item) {
        return item !== null && item.visible && item.enabled && scope.visible && dialogOf(item) === topDialog()
    }
    function contains_(item) {
        for (let node = item; node !== null; node = node.parent) {
            if (node === scope)
                return true
        }
        return false
    }
    function repair() {
        repairs += 1
        const current = Window.activeFocusItem
        if (current !== null && current !== scope && current !== anchor && contains_(current) && usable(current))
            return
        for (const candidate of registered) {
            if (usable(candidate) && candidate.activeFocusOnTab !== undefined) {
                candidate.forceActiveFocus()
                return
            }
        }
        if (usable(anchor))
            anchor.forceActiveFocus()
    }
    function scheduleRepair() { Qt.callLater(scope.repair) }

    onRouteKeyChanged: scheduleRepair()
    Component.onCompleted: scheduleRepair()
    // A scope made while hidden (the home shell behind its loading screen)
    // is shown later: its page is shown then.
    onVisibleChanged: if (visible) scheduleRepair()
    Component.onDestruction: registered = []

    FocusScope {
        id: anchor

        // Tab goes on from where the focus is. The toolkit moves it only from
        // an item that takes Tab itself; from the anchor (or a scope inside
        // it) the key reaches the window, which starts over at its first
        // control, before the page.
        function moveFocus(forward) {
            const from = scope.Window.activeFocusItem !== null ? scope.Window.activeFocusItem : anchor
            const next = from.nextItemInFocusChain(forward)
            if (next === null || next === from)
                return false
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            return true
        }

        objectName: "routeFocusAnchor"
        anchors.fill: parent
        activeFocusOnTab: false
        Accessible.role: Accessible.Pane
        Accessible.name: scope.pageName
        Keys.onTabPressed: event => event.accepted = moveFocus(true)
        Keys.onBacktabPressed: event => event.accepted = moveFocus(false)
    }
}
