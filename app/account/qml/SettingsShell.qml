import QtQuick
import Ovelin.Shell

// The settings area's frame, titled "Customize": a 220-wide left pane with
// "Back", the title and the navigation tiles, a divider, and the current
// page top-centred in the right pane, as wide as the location allows. The
// pane scrolls the page as a whole except on the macro library and its
// sub-pages, which fill the pane and scroll themselves.
Item {
    id: shell

    property string locationPath: ""
    // The page's name on the accessibility bus.
    property string pageName: ""
    // function(route).
    property var navigate: null
    property var backHandler: null
    readonly property int contentMaxWidth: SettingsShellRules.contentMaxWidth(locationPath)
    readonly property bool scrollsAsWhole: SettingsShellRules.scrollsAsWhole(locationPath)
    // The page's place in the frame.
    readonly property rect contentBox: SettingsShellRules.contentBox(width, height, locationPath)
    default property alias content: holder.data

    objectName: "settingsShell"

    Rectangle {
        id: leftPane
        objectName: "settingsNavigation"
        width: SettingsShellRules.navigationWidth
        height: parent.height
        color: "#FFFFFF"
        AppTextButton {
            objectName: "settingsBack"
            x: 12
            y: 12
            variant: "AppSecondaryButton"
            size: "small"
            leadingIcon: "\ue5cb"
            label: "Back"
            action: () => shell.backHandler()
        }
        Text {
            id: title
            x: 20
            y: 60
            text: "Customize"
            // The page's title, a heading to a screen reader.
            Accessible.role: Accessible.Heading
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        Flickable {
            anchors.top: title.bottom
            anchors.topMargin: 16
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: nav.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: nav
                x: 12
                width: parent.width - 24
                spacing: 4
                Text {
                    objectName: "settingsSectionHeader"
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    text: "Settings"
                    font.pixelSize: Styles.typography.sectionLabel.pixelSize
                    font.weight: Font.DemiBold
                    color: Styles.secondaryText
                }
                Repeater {
                    model: [{tile: "hotkeys", label: "Hotkeys", icon: "\ue312", route: "/settings/dareduziv"},
                            {tile: "dictionary", label: "Personal Dictionary", icon: "\ue865",
                             route: "/settings/dictionary"},
                            {tile: "macros", label: "Macro Library", icon: "\ue8f0", route: "/settings/macros"}]
                    SideNavItem {
                        required property var modelData
                        objectName: "settingsTile_" + modelData.tile
                        width: nav.width
                        icon: modelData.icon
                        label: modelData.label
                        selected: SettingsShellRules.tileSelected(modelData.tile, shell.locationPath)
                        action: () => shell.navigate(modelData.route)
                    }
                }
            }
        }
    }
    Rectangle {
        id: divider
        anchors.left: leftPane.right
        width: 1
        height: parent.height
        color: "#E5E5EA"
    }
    Flickable {
        id: pane
        objectName: "settingsContentPane"
        anchors.left: divider.right
        anchors.right: parent.right
        height: parent.height
        clip: true
        interactive: shell.scrollsAsWhole
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: shell.scrollsAsWhole ? Math.max(height, holder.childrenRect.height + 48) : height
        // The page takes the keyboard when its location is shown, also when
        // it was a tile on the left that had it.
        RouteFocusScope {
            objectName: "settingsRouteScope"
            width: pane.contentWidth
            height: pane.contentHeight
            routeKey: shell.locationPath
            pageName: shell.pageName
            Item {
                id: holder
                objectName: "settingsContent"
                x: shell.contentBox.x - pane.x
                y: shell.contentBox.y
                width: shell.contentBox.width
                height: shell.scrollsAsWhole ? Math.max(shell.contentBox.height, childrenRect.height)
                                             : shell.contentBox.height
            }
        }
    }
}
