import QtQuick
import QtTest
import Ovelin.App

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
