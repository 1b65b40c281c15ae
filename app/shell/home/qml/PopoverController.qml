import QtQuick

// At most one floating entry over the window: `show` creates it from
// `component` in `host` unless one is shown; `hide` removes it, and the
// keyboard that was in it goes back to the control that had it before the
// entry was shown, while that one is still shown.
QtObject {
    id: controller

    property Component component
    property Item host
    property var entry: null
    property Item opener: null

    function show() {
        if (entry !== null)
            return
        opener = host !== null ? host.Window.activeFocusItem : null
        entry = component.createObject(host, { closeHandler: () => controller.hide() })
    }
    function hide() {
        if (entry === null)
            return
        const hadKeys = entry.activeFocus
        entry.destroy()
        entry = null
        const back = opener
        opener = null
        if (hadKeys && back !== null && back.visible && back.enabled)
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    function toggle() {
        if (entry === null)
            show()
        else
            hide()
    }
}
