import QtQuick
import QtQuick.Controls
import QtTest
import Ovelin.App
import Ovelin.Shell

// The placeholder dialog rendered offscreen over its model: a new dropdown
// is built option by option and added, an edited one deleted, a text one
// cancelled with Escape, and a number's default keeps only digits and
// points, typed or pasted. Delete (with its bin icon) is there only while
// an existing definition is edited. The renders are kept as artefacts.
Item {
    id: stage
    width: 900
    height: 700

    // Text copied from outside the dialog.
    TextEdit { id: elsewhere; visible: false }

    TestCase {
        name: "PlaceholderDialog"
        when: windowShown

        Component {
            id: dialogComponent
            PlaceholderDialog {}
        }

        function open(type, editing) {
            const dialog = createTemporaryObject(dialogComponent, stage,
                                                 {model: macroWorld.newPlaceholderDialog(type, editing)})
            verify(dialog !== null)
            tryVerify(() => dialog.opened, 5000)
            return dialog
        }
        function part(dialog, name) {
            const found = findChild(dialog.form, name)
            verify(found !== null, name)
            return found
        }
        function save(name) {
            waitForRendering(stage)
            grabImage(stage).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            for (const c of text)
                keyClick(c)
        }

        function test_the_form_of_each_type_and_use() {
            const rows = [
                {type: "dropdown", editing: false, title: "Configure Dropdown Placeholder",
                 subtitle: "Select from predefined options", main: "Add Placeholder", canSave: false},
                {type: "dropdown", editing: true, title: "Configure Dropdown Placeholder",
                 subtitle: "Select from predefined options", main: "Save", canSave: true},
                {type: "text", editing: false, title: "Configure Text Placeholder",
                 subtitle: "Free-form text input", main: "Add Placeholder", canSave: true},
                {type: "number", editing: true, title: "Configure Number Placeholder",
                 subtitle: "Numeric value input", main: "Save", canSave: true},
            ]
            for (const row of rows) {
                const dialog = open(row.type, row.editing)
                const label = row.type + (row.editing ? " edited" : " new")
                compare(part(dialog, "placeholderTitle").text, row.title, label)
                compare(part(dialog, "placeholderSubtitle").text, row.subtitle, label)
                compare(part(dialog, "placeholderDelete").visible, row.editing, label)
                compare(part(dialog, "placeholderSave").text, row.main, label)
                compare(part(dialog, "placeholderSave").enabled, row.canSave, label)
                compare(part(dialog, "placeholderOptions").visible, row.type === "dropdown", label)
                compare(part(dialog, "placeholderDefault").visible, row.type !== "dropdown", label)
                if (row.type === "dropdown") {
                    const options = part(dialog, "placeholderOptions")
                    const section = part(dialog, "placeholderDefaultSection")
                    compare(section.y - (options.y + options.height), 16, label + ": options and default 16 apart")
                }
                // The field the user types first has the keyboard.
                const first = row.type === "dropdown" ? "placeholderOption" : "placeholderDefault"
                tryVerify(() => part(dialog, first).activeFocus, 5000, label)
                dialog.destroy()
            }
        }

        function test_a_new_dropdown_is_built_and_added() {
            const dialog = open("dropdown", false)
            verify(part(dialog, "placeholderNoOptions").visible)
            compare(part(dialog, "placeholderDefaultNote").text, "Add at least one option to set a default")
            save("placeholder_dialog_empty_dropdown")
            const option = part(dialog, "placeholderOption")
            typeInto(option, "left")
            keyClick(Qt.Key_Return)
            typeInto(option, "right")
            mouseClick(part(dialog, "addPlaceholderOption"))
            // The same option twice is refused and stays typed.
            typeInto(option, "left")
            keyClick(Qt.Key_Return)
            compare(dialog.model.options, ["left", "right"])
            compare(option.text, "left")
            verify(!part(dialog, "placeholderNoOptions").visible)
            verify(part(dialog, "placeholderSave").enabled)
            dialog.model.chooseDefault("right")
            compare(part(dialog, "placeholderDefaultChoice").displayText, "right")
            compare(dialog.model.defaultValue, "right")
            save("placeholder_dialog_dropdown")
            mouseClick(part(dialog, "placeholderSave"))
            tryVerify(() => !dialog.visible, 5000)
            const saved = JSON.parse(macroWorld.placeholderDialogResult())
            compare(saved.type, "string")
            compare(saved["enum"], ["left", "right"])
        }

        // Over the bus: the dialog named by its title, its fields by their
        // headings, the Delete button by its word, and each option's close
        // icon a button that names its option, pressed or reached by Tab.
        function test_the_dialog_for_a_screen_reader_and_the_keyboard() {
            const text = open("text", false)
            compare(accessibility.role(text.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(text.contentItem.parent), "Configure Text Placeholder")
            compare(accessibility.name(part(text, "placeholderDefault")), "Default Value")
            text.destroy()

            const dialog = open("dropdown", true)
            compare(accessibility.name(part(dialog, "placeholderOption")), "Dropdown Options")
            compare(accessibility.name(part(dialog, "placeholderDefaultChoice")), "Default Value")
            compare(accessibility.name(part(dialog, "placeholderDelete")), "Delete")
            compare(dialog.model.options, ["left", "right"])
            const removers = () => {
                const out = []
                for (const chip of [findChild(dialog.form, "placeholderChip-0"), findChild(dialog.form, "placeholderChip-1")])
                    if (chip !== null)
                        out.push(findChild(chip, "removePlaceholderOption"))
                return out
            }
            compare(removers().map(r => accessibility.name(r)), ["Remove left", "Remove right"])
            verify(accessibility.press(removers()[1]))
            compare(dialog.model.options, ["left"])
            const last = removers()[0]
            verify(last.activeFocusOnTab)
            last.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(dialog.model.options, [])
        }

        function test_an_edited_definition_can_be_deleted() {
            const dialog = open("dropdown", true)
            // Its bin is an icon of the icon font, drawn beside the word.
            const bin = part(dialog, "placeholderDeleteIcon")
            compare(bin.text, "\ue872")
            compare(bin.font.family, Styles.iconFont)
            verify(fixture.drawsEveryGlyph(bin.font, bin.text))
            // The word in the button's own font, shown beside it.
            const word = part(dialog, "placeholderDeleteLabel")
            const button = part(dialog, "placeholderDelete")
            compare(word.font.pixelSize, button.font.pixelSize)
            compare(word.font.family, button.font.family)
            verify(word.visible && word.contentWidth > 0)
            compare(dialog.model.options, ["left", "right"])
            save("placeholder_dialog_editing")
            mouseClick(part(dialog, "placeholderDelete"))
            tryVerify(() => !dialog.visible, 5000)
            compare(macroWorld.placeholderDialogResult(), "removed")
        }

        function test_escape_and_close_are_cancel() {
            for (const how of ["escape", "close"]) {
                const dialog = open("text", false)
                typeInto(part(dialog, "placeholderDefault"), "No pain")
                if (how === "escape")
                    keyClick(Qt.Key_Escape)
                else
                    mouseClick(part(dialog, "placeholderClose"))
                tryVerify(() => !dialog.visible, 5000, how)
                compare(macroWorld.placeholderDialogResult(), "cancelled", how)
                dialog.destroy()
            }
        }

        function test_a_text_default_takes_two_lines_and_scrolls_beyond() {
            const dialog = open("text", false)
            const field = part(dialog, "placeholderDefault")
            const view = part(dialog, "placeholderTextDefaultView")
            typeInto(field, "No pain")
            keyClick(Qt.Key_Return)
            typeInto(field, "today")
            compare(dialog.model.defaultValue, "No pain\ntoday")
            compare(field.lineCount, 2)
            const twoLines = view.height
            verify(twoLines > field.topPadding + field.bottomPadding + 1.5 * field.font.pixelSize,
                   "two lines tall: " + twoLines)
            keyClick(Qt.Key_Return)
            typeInto(field, "again")
            compare(field.lineCount, 3)
            compare(view.height, twoLines, "a third line scrolls")
            mouseClick(part(dialog, "placeholderSave"))
            tryVerify(() => !dialog.visible, 5000)
            compare(JSON.parse(macroWorld.placeholderDialogResult())["default"], "No pain\ntoday\nagain")
        }

        function test_a_number_default_keeps_digits_and_points() {
            const dialog = open("number", false)
            const field = part(dialog, "placeholderDefault")
            typeInto(field, "1a2.5-")
            compare(dialog.model.defaultValue, "12.5")
            // A paste keeps its digits and points, the rest dropped.
            elsewhere.text = "3x4"
            elsewhere.selectAll()
            elsewhere.copy()
            field.forceActiveFocus()
            field.cursorPosition = 2
            keySequence(StandardKey.Paste)
            compare(field.text, "1234.5")
            compare(dialog.model.defaultValue, "1234.5")
            compare(field.cursorPosition, 4, "the caret after what was kept")
            keyClick(Qt.Key_End)
            for (let i = 0; i < 4; ++i)
                keyClick(Qt.Key_Backspace)
            typeInto(field, ".5")
            compare(dialog.model.defaultValue, "12.5")
            mouseClick(part(dialog, "placeholderSave"))
            tryVerify(() => !dialog.visible, 5000)
            compare(JSON.parse(macroWorld.placeholderDialogResult())["default"], "12.5")
        }
    }
}
