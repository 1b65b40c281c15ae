import QtQuick

// At most one floating entry over the window: `show` creates it from
// `component` in `host` unless one is shown; `hide` removes it.
QtObject {
    id: controller

    property Component component
    property Item host
    property var entry: null

    function show() {
        if (entry !== null)
            return
        entry = component.createObject(host, { closeHandler: () => controller.hide() })
    }
    function hide() {
        if (entry === null)
            return
        entry.destroy()
        entry = null
    }
    function toggle() {
        if (entry === null)
            show()
        else
            hide()
    }
}
