import QtQuick
import QtQuick.Templates as T

// Names a popup on the accessibility bus: the item that carries the popup's
// content is a dialog named `name`, described by `description` when one is
// given (what the dialog is about, read with its name). A Popup's own `Accessible` properties
// are attached to the popup object, which the bus never shows, and only a
// Dialog's title names its item.
QtObject {
    id: naming

    // Any popup: a Dialog is no Popup of the style's own.
    property T.Popup popup: null
    property string name: ""
    property string description: ""

    function apply() {
        const content = popup !== null ? popup.contentItem : null
        const item = content !== null ? content.parent : null
        if (item === null)
            return
        item.Accessible.role = Accessible.Dialog
        item.Accessible.name = name
        item.Accessible.description = description
    }

    onNameChanged: apply()
    onDescriptionChanged: apply()
    onPopupChanged: apply()
    Component.onCompleted: apply()
    // A popup's content may come after this object is complete.
    readonly property Connections showing: Connections {
        target: naming.popup
        function onAboutToShow() { naming.apply() }
    }
}
