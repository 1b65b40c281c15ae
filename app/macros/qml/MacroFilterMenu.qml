import QtQuick
import QtQuick.Controls

// One filter of the library: the button reads "<title>: <choice>"; its menu
// offers the empty choice first and then the choices present among all the
// macros, the current one marked.
Button {
    id: filter

    property string buttonText
    // {value, label, checked}; value -1 is the empty choice.
    property var options: []
    signal chosen(int value)

    text: buttonText + "  \u25BE"
    onClicked: menu.open()

    Menu {
        id: menu

        objectName: filter.objectName + "-menu"
        y: filter.height
        Instantiator {
            model: filter.options
            delegate: MenuItem {
                required property var modelData
                objectName: "option-" + modelData.label
                text: (modelData.checked ? "\u2713  " : "     ") + modelData.label
                onTriggered: filter.chosen(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
