import QtQuick
import QtTest
import Ovelin.App

// The text automation test screen at a narrow and a wide width, with and
// without a tracked macro: nothing runs past the window's width, the
// status is green or red by its text, the result and the hotkey lines are
// monospace, and the macro box shows only while a macro is tracked. The
// renders are kept as artefacts.
Item {
    id: stage
    width: 1000
    height: 1400

    TestCase {
        name: "TextAutomationTestScreen"
        when: windowShown

        Component {
            id: screenComponent
            TextAutomationTestScreen {}
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function open(width, tracked) {
            stage.width = width
            var model = fixture.newTextAutomationScreen(tracked)
            var screen = createTemporaryObject(screenComponent, stage, {model: model, width: width, height: 1400})
            verify(screen !== null)
            waitForRendering(screen)
            return screen
        }

        function test_layout_data() {
            return [
                {tag: "600 without macro", width: 600, tracked: false},
                {tag: "600 with macro", width: 600, tracked: true},
                {tag: "1000 without macro", width: 1000, tracked: false},
                {tag: "1000 with macro", width: 1000, tracked: true},
            ]
        }

        function test_layout(data) {
            var screen = open(data.width, data.tracked)
            var column = findNamed(screen, "testScreenColumn")
            verify(column !== null)
            verify(column.width <= data.width - 32)
            compare(findNamed(screen, "screenTitle").text, "UI Automation Test")
            var status = findNamed(screen, "statusText")
            compare(status.text, "Ready to test")
            verify(Qt.colorEqual(status.color, screen.okColor))
            var result = findNamed(screen, "resultText")
            compare(result.font.family, "monospace")
            verify(result.x + result.width <= column.width)
            compare(findNamed(screen, "instructionLine3").font.family, "monospace")
            compare(findNamed(screen, "instructionLine3").text, "   Ctrl+Alt+1 → Get focused text info")
            verify(findNamed(screen, "instructionLine0").font.family !== "monospace")
            var box = findNamed(screen, "activeMacroBox")
            compare(box.visible, data.tracked)
            if (data.tracked) {
                compare(findNamed(screen, "activeMacroText").text, "Active Macro: 3 placeholders")
                compare(findNamed(screen, "currentPlaceholderText").text, "Current: name (1/3)")
                verify(box.width <= column.width)
            }
            var keys = findNamed(screen, "keyButtons")
            verify(keys.width <= column.width)
            var enter = findNamed(screen, "keyEnter")
            verify(enter !== null && enter.visible)
            grabImage(screen).save(fixture.artifactsDir + "/text_automation_test_screen_" + data.tag.replace(/ /g, "_") + ".png")
        }

        // A key press with no desktop program behind the screen fails: the
        // status turns red.
        function test_status_turns_red_for_an_error() {
            var screen = open(600, false)
            var status = findNamed(screen, "statusText")
            screen.model.simulateKey("Enter")
            tryCompare(status, "text", "Simulating key in 2s...")
            verify(Qt.colorEqual(status.color, screen.okColor))
            fixture.advanceTestScreen(2000)
            tryVerify(function() { return status.text.indexOf("Error: ") === 0 })
            verify(Qt.colorEqual(status.color, screen.errorColor))
        }
    }
}
