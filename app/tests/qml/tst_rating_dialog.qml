import QtQuick
import QtTest
import Ovelin.App

// The history's rating dialog at two widths: new, update and submitting,
// the thumbs, a failed submission kept open, a sent one closed; renders in
// the artifacts folder.
Item {
    id: stage
    width: 1280
    height: 800

TestCase {
    id: testCase
    name: "RateDareduzivDialog"
    when: windowShown

    Component {
        id: dialogComponent
        RateDareduzivDialog {}
    }

    function open(sentiment, comment, width) {
        const model = ratingWorld.newDialog(sentiment, comment)
        const dialog = createTemporaryObject(dialogComponent, stage, {model: model, width: width, x: 20, y: 20})
        verify(dialog !== null)
        return dialog
    }

    function save(item, name) {
        waitForRendering(item)
        grabImage(item).save(ratingWorld.artifactsDir + "/history_" + name + ".png")
    }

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

    function test_new_rating_then_needs_work_then_sent_data() {
        return [{tag: "800", width: 560}, {tag: "1280", width: 720}]
    }
    function test_new_rating_then_needs_work_then_sent(data) {
        const dialog = open("", "", data.width)
        compare(dialog.model.title, "Rate this dictation")
        compare(dialog.model.submitLabel, "Send feedback")
        // The comment box is named by its caption, which follows the choice.
        const comment = findNamed(dialog, "ratingComment")
        compare(accessibility.name(comment), "Anything else? (optional)")
        save(dialog, "rating_dialog_new_" + data.tag)
        const thumb = findNamed(dialog, "thumbNeedsWork")
        verify(thumb !== null)
        mouseClick(thumb)
        compare(accessibility.name(comment), "Feedback (optional)")
        compare(dialog.model.sentiment, "negative")
        compare(dialog.form.model.sentiment, "negative")
        compare(dialog.model.title, "Sorry, this wasn't right. What could improve?")
        dialog.form.model.toggleChip(0)
        verify(dialog.form.model.canSubmit)
        dialog.form.model.submit()
        tryVerify(() => dialog.model.submitting)
        save(dialog, "rating_dialog_submitting_" + data.tag)
        ratingWorld.answer(false)
        tryVerify(() => !dialog.model.submitting)
        compare(ratingWorld.snackbars()[ratingWorld.snackbars().length - 1],
                "Could not submit feedback | Network error. Please check your connection.")
        dialog.form.model.submit()
        tryVerify(() => dialog.model.submitting)
        ratingWorld.answer(true)
        tryVerify(() => ratingWorld.closings().indexOf("true") >= 0)
        compare(ratingWorld.snackbars()[ratingWorld.snackbars().length - 1], "Thanks for the feedback")
        const sent = ratingWorld.submitted()
        compare(sent[sent.length - 1].split("|")[0], "negative")
    }

    // The thumbs are outlined until their sentiment is chosen, then filled;
    // the chosen thumb pressed again changes nothing, the keyboard stays;
    // the other one chosen takes the keyboard from the comment box.
    function test_the_thumbs_are_outlined_until_chosen() {
        const dialog = open("", "", 560)
        const good = findNamed(dialog, "thumbGood")
        const needsWork = findNamed(dialog, "thumbNeedsWork")
        const glyph = thumb => thumb.contentItem.children[0].text
        compare([glyph(good), glyph(needsWork)], ["\ue9f3", "\ue9f2"])
        mouseClick(needsWork)
        compare([glyph(good), glyph(needsWork)], ["\ue9f3", "\ue8db"])
        mouseClick(good)
        compare([glyph(good), glyph(needsWork)], ["\ue8dc", "\ue9f2"])
        good.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(dialog.model.sentiment, "positive")
        verify(good.activeFocus, "the chosen thumb keeps the keyboard")
        keyClick(Qt.Key_Tab)
        const other = dialog.Window.activeFocusItem
        verify(other === needsWork, "Tab goes to the other thumb")
        keyClick(Qt.Key_Space)
        compare(dialog.model.sentiment, "negative")
        verify(needsWork.activeFocus, "the thumb chosen by the keyboard keeps it")
        const comment = findNamed(dialog, "ratingComment")
        comment.forceActiveFocus(Qt.TabFocusReason)
        mouseClick(good)
        compare(dialog.model.sentiment, "positive")
        verify(!comment.activeFocus, "the comment box kept the keyboard through a choice")
        verify(good.activeFocus, "the keyboard is not on the thumb chosen")
    }

    // By the keyboard alone: Space on a reason chooses it and keeps the
    // keyboard on it (a chip made anew would drop it out of the dialog),
    // through a typed comment too; Shift+Tab goes back to "Send feedback",
    // which the reason turned on, and Space sends.
    function test_a_reason_is_chosen_and_sent_by_the_keyboard() {
        const dialog = open("", "", 560)
        const needsWork = findNamed(dialog, "thumbNeedsWork")
        needsWork.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Tab)
        const chip = dialog.Window.activeFocusItem
        verify(chip !== null && chip.objectName.startsWith("CategoryChip("), "Tab did not reach the first reason")
        keyClick(Qt.Key_Space)
        verify(chip.selected, "Space did not choose the reason")
        verify(chip.activeFocus, "the chosen reason lost the keyboard")
        dialog.form.model.comment = "words"
        verify(chip.activeFocus, "a typed comment took the keyboard from the reason")
        keyClick(Qt.Key_Space)
        verify(!chip.selected && chip.activeFocus)
        keyClick(Qt.Key_Space)
        const submit = findNamed(dialog, "ratingSubmit")
        for (let i = 0; i < 8 && !submit.activeFocus; ++i)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(submit.activeFocus, "Shift+Tab did not reach \"Send feedback\"")
        keyClick(Qt.Key_Space)
        tryVerify(() => dialog.model.submitting)
        ratingWorld.answer(true)
        tryVerify(() => ratingWorld.closings().indexOf("true") >= 0)
    }

    function test_update_keeps_its_title_and_opens_with_the_punctuation_flag() {
        const dialog = open("negative", "Punctuation. commas missing", 560)
        compare(dialog.model.title, "Update your rating")
        compare(dialog.model.submitLabel, "Update rating")
        compare(dialog.form.model.sentiment, "negative")
        compare(dialog.form.model.comment, "commas missing")
        save(dialog, "rating_dialog_update_800")
        mouseClick(findNamed(dialog, "thumbGood"))
        compare(dialog.model.title, "Update your rating")
    }
}
}
