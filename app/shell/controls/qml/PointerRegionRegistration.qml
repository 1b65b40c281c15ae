import QtQuick

// A page's registration of its scroll view with the nearest enclosing
// MarginScrollForwarder (none: nothing happens), made as the page builds
// and again when it moves or its view changes: wheel turns and touchpad
// pans over the margins beside the page then scroll that view.
Item {
    id: registration

    property Item scrollView: null

    function registerWithPointerRegion() {
        if (scrollView === null)
            return
        for (let node = registration.parent; node !== null; node = node.parent) {
            if (node.isMarginScrollForwarder === true) {
                node.registerScrollView(scrollView)
                return
            }
        }
    }

    visible: false
    Component.onCompleted: registerWithPointerRegion()
    onParentChanged: registerWithPointerRegion()
    onScrollViewChanged: registerWithPointerRegion()
}
