import QtQuick

// The body of a page with page-level shortcuts: its host takes keyboard
// focus when the page is shown (through the enclosing RouteFocusScope) and
// when the user clicks on an empty part of the page; it is named by the
// page.
FocusScope {
    id: panel

    default property alias body: content.data
    property var scope: null

    function findScope() {
        for (let node = parent; node !== null; node = node.parent) {
            if (node.isRouteFocusScope === true)
                return node
        }
        return null
    }
    function attach() {
        const found = findScope()
        if (found === scope)
            return
        if (scope !== null)
            scope.unregister(panel)
        scope = found
        if (scope !== null)
            scope.register(panel)
    }

    objectName: "routeShortcutHost"
    activeFocusOnTab: false
    // A screen reader names the host by its page when it takes the
    // keyboard as the page shows.
    Accessible.role: Accessible.Pane
    Accessible.name: scope !== null ? scope.pageName : ""
    Component.onCompleted: attach()
    onParentChanged: attach()
    Component.onDestruction: {
        if (scope !== null)
            scope.unregister(panel)
        scope = null
    }

    Item {
        id: content

        anchors.fill: parent
    }
    MouseArea {
        anchors.fill: parent
        z: 1
        propagateComposedEvents: true
        onPressed: mouse => {
            if (!panel.activeFocus)
                panel.forceActiveFocus()
            mouse.accepted = false
        }
    }
}
