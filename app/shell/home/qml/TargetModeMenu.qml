import QtQuick
import Ovelin.Shell

// Local or Citrix: the dictation-mode popup's two options.
MenuCard {
    id: menu

    property var home: null
    property var closeHandler: null
    readonly property var options: home ? home.modeOptions : []

    objectName: "targetModeMenu"

    Repeater {
        model: menu.options
        delegate: Column {
            required property var modelData
            required property int index

            width: menu.width - 8
            Rectangle {
                visible: index > 0
                width: parent.width
                height: 1
                color: Styles.divider
            }
            TargetModeOption {
                objectName: "option" + modelData.title
                width: parent.width
                icon: index === 0 ? "\ue30a" : "\ue2bd"
                title: modelData.title
                subtitle: modelData.subtitle
                selected: modelData.selected
                loading: modelData.loading
                disabled: modelData.disabled
                autofocus: modelData.autofocus
                tapHandler: () => {
                    menu.home.chooseMode(index)
                    if (menu.closeHandler !== null)
                        menu.closeHandler()
                }
            }
        }
    }
}
