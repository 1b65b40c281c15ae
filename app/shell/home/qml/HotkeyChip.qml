import QtQuick

// The dictation hotkey; its menu leads to the hotkey settings.
PanelChip {
    id: chip

    property var home: null
    property var router: null

    label: home ? home.hotkeyChipLabel : "Hotkey: Loading..."
    leading: "\ue312"
    tooltip: "Hotkey settings"
    semanticLabel: label
    popupWidth: 170
    menu: Component {
        MenuCard {
            TargetModeOption {
                width: parent.width
                icon: "\ue8b8"
                title: "Hotkey Settings"
                color: "#1132EE"
                autofocus: true
                tapHandler: () => {
                    chip.close()
                    chip.router.goTo("/settings/dareduziv")
                }
            }
        }
    }
}
