import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// One filter of the library: the button reads "<title>: <choice>"; its menu
// offers the empty choice first and then the choices present among all the
// macros, the current one marked. A screen reader opens it by its Press and
// chooses by a choice's Press; each choice is named by its words (the mark
// is its checked state).
Button {
    id: filter

    property string buttonText
    // {value, label, checked}; value -1 is the empty choice.
    property var options: []
    signal chosen(int value)

    text: buttonText
    contentItem: Row {
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: filter.text
            font: filter.font
            color: Styles.onSurface
        }
        Text {
            objectName: "filterArrow"
            anchors.verticalCenter: parent.verticalCenter
            text: "\ue5c5"
            font.family: Styles.iconFont
            font.pixelSize: 18
            color: Styles.onSurface
            Accessible.ignored: true
        }
    }
    Accessible.name: buttonText
    onClicked: menu.open()
    Accessible.onPressAction: menu.open()

    Menu {
        id: menu

        objectName: filter.objectName + "-menu"
        y: filter.height
        // Named on the accessibility bus by its filter's title ("Source").
        onAboutToShow: {
            const item = contentItem !== null ? contentItem.parent : null
            if (item !== null)
                item.Accessible.name = filter.buttonText.split(":")[0]
        }
        Instantiator {
            model: filter.options
            delegate: MenuItem {
                id: option
                required property var modelData
                objectName: "option-" + modelData.label
                text: modelData.label
                // The mark's place is kept on every entry: the current one
                // shows it, the others hold it transparent.
                contentItem: Row {
                    spacing: 8
                    Text {
                        objectName: "optionMark"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue5ca"
                        font.family: Styles.iconFont
                        font.pixelSize: 18
                        color: option.modelData.checked ? Styles.onSurface : "transparent"
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "optionLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: option.modelData.label
                        font: option.font
                        color: Styles.onSurface
                    }
                }
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: modelData.checked
                Accessible.onPressAction: {
                    menu.close()
                    filter.chosen(option.modelData.value)
                }
                onTriggered: filter.chosen(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
