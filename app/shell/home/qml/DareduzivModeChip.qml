import QtQuick

// Local or remote-session dictation; its menu switches between them.
PanelChip {
    id: chip

    property var home: null

    label: home ? home.modeChipLabel : "Local"
    leading: !home ? "\ue30a" : home.modeChipLeading === "spinner" ? "spinner"
                              : home.modeChipLeading === "citrix" ? "\ue2bd" : "\ue30a"
    tooltip: "Change dictation mode"
    semanticLabel: home ? home.modeChipSemantics : "Dareduziv mode: Local"
    popupWidth: 220
    alignRight: false
    menu: Component {
        TargetModeMenu {
            home: chip.home
            closeHandler: () => chip.close()
        }
    }
    onPopupEntryChanged: alignRight = home !== null && home.modeMenuAlignsRight(Window.width)
}
