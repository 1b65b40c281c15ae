import QtQuick
import Ovelin.Shell

// The account page's tabs: Profile, Setup and, when offered, Advanced.
Row {
    id: bar

    property string selected: "profile"
    property bool advancedOffered: false
    // function(tab name).
    property var choose: null

    objectName: "accountTabBar"
    spacing: 8

    Repeater {
        model: [{tab: "profile", label: "Profile", icon: "\ue7fd"},
                {tab: "setup", label: "Setup", icon: "\ue8b8"},
                {tab: "advanced", label: "Advanced", icon: "\ue869"}]
        SettingsTabPill {
            required property var modelData
            objectName: "tab_" + modelData.tab
            visible: modelData.tab !== "advanced" || bar.advancedOffered
            icon: modelData.icon
            label: modelData.label
            selected: bar.selected === modelData.tab
            action: () => bar.choose(modelData.tab)
        }
    }
}
