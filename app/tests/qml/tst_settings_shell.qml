import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The "Customize" frame: the tile each location marks, the page's width
// and scrolling by location, Back and the tiles' routes. Renders in the
// artifacts folder.
Item {
    id: stage
    width: 1400
    height: 640

    property var went: []
    property int backs: 0

    Component {
        id: shellComponent
        SettingsShell {
            anchors.fill: parent
            navigate: route => stage.went = stage.went.concat([route])
            backHandler: () => stage.backs += 1
            Rectangle { width: parent.width; height: 900; color: "#F2F2F5" }
        }
    }

    // As the home shell holds it: inside the shell's own route scope,
    // keyed by the branch and the location, with a page that has a host.
    Component {
        id: scopedShellComponent
        RouteFocusScope {
            property alias shell: inner
            anchors.fill: parent
            routeKey: "1:" + inner.locationPath
            SettingsShell {
                id: inner
                anchors.fill: parent
                locationPath: "/settings/dareduziv"
                pageName: "Personal Dictionary"
                navigate: route => inner.locationPath = route
                backHandler: () => {}
                PagePanel { width: 400; height: 300 }
            }
        }
    }

    TestCase {
        name: "SettingsShell"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function test_frame_data() {
            return [{tag: "hotkeys", location: "/settings/dareduziv", selected: "hotkeys", width: 480, scrolls: true},
                    {tag: "dictionary", location: "/settings/dictionary", selected: "dictionary", width: 600,
                     scrolls: true},
                    {tag: "macros", location: "/settings/macros", selected: "macros", width: 960, scrolls: false},
                    {tag: "macro_page", location: "/settings/macros/7", selected: "macros", width: 600,
                     scrolls: false}]
        }
        function test_frame(data) {
            const shell = createTemporaryObject(shellComponent, stage, {locationPath: data.location})
            for (const tile of ["hotkeys", "dictionary", "macros"])
                compare(findNamed(shell, "settingsTile_" + tile).selected, tile === data.selected, tile)
            const content = findNamed(shell, "settingsContent")
            compare(content.width, data.width + 48)
            compare(findNamed(shell, "settingsContentPane").interactive, data.scrolls)
            waitForRendering(shell)
            grabImage(stage).save(fixture.artifactsDir + "/settings_shell_" + data.tag + ".png")
        }

        // The heading above the tiles: the section-label style in the
        // secondary text colour, 12 px of padding at the sides, 8 above
        // and below.
        function test_section_header() {
            const shell = createTemporaryObject(shellComponent, stage, {locationPath: "/settings/dareduziv"})
            const header = findNamed(shell, "settingsSectionHeader")
            compare(header.text, "Settings")
            compare([header.leftPadding, header.rightPadding, header.topPadding, header.bottomPadding], [12, 12, 8, 8])
            compare(header.font.pixelSize, 13)
            compare(header.font.weight, Font.DemiBold)
            verify(Qt.colorEqual(header.color, Styles.secondaryText))
        }

        // Chosen from the tiles, a page takes the keyboard on its host, so
        // that its shortcuts work without a click into it.
        function test_a_page_chosen_from_the_tiles_takes_the_keyboard() {
            const outer = createTemporaryObject(scopedShellComponent, stage)
            const host = findNamed(outer, "routeShortcutHost")
            tryVerify(() => host.activeFocus, 5000, "the first page's host never took the keyboard")
            const tile = findNamed(outer, "settingsTile_dictionary")
            tile.forceActiveFocus(Qt.TabFocusReason)
            verify(!host.activeFocus)
            mouseClick(tile)
            compare(outer.shell.locationPath, "/settings/dictionary")
            tryVerify(() => host.activeFocus, 5000, "the keyboard stayed on the tile")
            // A screen reader hears which page it landed on.
            compare(host.Accessible.name, "Personal Dictionary")
        }

        function test_back_and_tiles() {
            stage.went = []
            stage.backs = 0
            const shell = createTemporaryObject(shellComponent, stage, {locationPath: "/settings/dareduziv"})
            mouseClick(findNamed(shell, "settingsBack"))
            compare(stage.backs, 1)
            mouseClick(findNamed(shell, "settingsTile_dictionary"))
            mouseClick(findNamed(shell, "settingsTile_macros"))
            compare(stage.went, ["/settings/dictionary", "/settings/macros"])
        }
    }
}
