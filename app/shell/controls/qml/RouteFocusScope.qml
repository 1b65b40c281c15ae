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
    // A loader holds the keyboard only for the page it loads: once that
    // page went (the system check's with its "Back"), the keyboard held
    // there is on nothing.
    function holdsNothing(item) {
        return item.sourceComponent !== undefined && item.status !== undefined
    }
    function repair() {
        repairs += 1
        const current = Window.activeFocusItem
        if (current !== null && current !== scope && current !== anchor && contains_(current) && usable(current)
                && !holdsNothing(current))
            return
        for (const candidate of registered) {
            if (usable(candidate) && candidate.activeFocusOnTab !== undefined) {
                take(candidate)
                return
            }
        }
        if (!usable(anchor))
            return
        // Already on the anchor (a press on the bus leaves the keyboard
        // where it was): the anchor now names another page, and a screen
        // reader hears of it only when the anchor takes the keyboard anew.
        if (anchor.activeFocus && toldKey !== routeKey)
            anchor.focus = false
        toldKey = routeKey
        anchor.forceActiveFocus()
    }
    // The route key the anchor last took the keyboard for.
    property string toldKey: ""
    // A page host is a focus scope, which hands the keyboard on to what had
    // it last inside; one of those no longer shown gives it back, until the
    // keyboard is on something shown (the host at the latest).
    function take(item) {
        item.forceActiveFocus()
        for (let turns = 0; turns < 16; ++turns) {
            const now = Window.activeFocusItem
            if (now === null || now === item || usable(now))
                return
            now.focus = false
        }
    }
    function scheduleRepair() { Qt.callLater(scope.repair) }

    onRouteKeyChanged: scheduleRepair()
    Component.onCompleted: scheduleRepair()
    // A scope made while hidden (the home shell behind its loading screen)
    // is shown later: its page is shown then.
    onVisibleChanged: if (visible) scheduleRepair()
    Component.onDestruction: registered = []

    // The anchor takes the keyboard itself: a focus scope here would hand
    // it on to the control that had it last inside, which may be one of a
    // page no longer shown (the account page's "Log out" after the next
    // sign-in, the settings' "Back" on the home page).
    Item {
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
