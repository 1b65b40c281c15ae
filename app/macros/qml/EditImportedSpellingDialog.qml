import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// "Edit dictionary entry": the correct word (read-only while other
// spellings share it) and one spelling. "Save" trims both and does nothing
// when one is empty; a saved change closes the dialog, a failed one leaves
// it open.
Dialog {
    id: dialog

    property var model: null
    property int entryId: -1
    property int otherSpellings: 0
    property bool saving: false

    function show(entryId, correctText, spelling, otherSpellings) {
        dialog.entryId = entryId
        dialog.otherSpellings = otherSpellings
        dialog.saving = false
        correctField.text = correctText
        spellingField.text = spelling
        open()
    }

    objectName: "editImportedSpellingDialog"
    anchors.centerIn: parent
    modal: true
    title: "Edit dictionary entry"
    Overlay.modal: DialogBarrier {}

    Connections {
        target: dialog.model
        function onSpellingSaved(entryId, saved) {
            if (entryId !== dialog.entryId || !dialog.saving)
                return
            dialog.saving = false
            if (saved)
                dialog.close()
        }
    }

    contentItem: ColumnLayout {
        implicitWidth: 440
        spacing: 12
        DictionaryEntryField {
            id: correctField
            objectName: "edit-imported-correct-" + dialog.entryId
            Layout.fillWidth: true
            label: "Correct Word"
            readOnly: dialog.otherSpellings > 0
            hint: dialog.model !== null ? dialog.model.sharedSpellingHint(dialog.otherSpellings) : ""
        }
        DictionaryEntryField {
            id: spellingField
            objectName: "edit-imported-misspelling-field-" + dialog.entryId
            Layout.fillWidth: true
            label: "Misspelling"
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppTextButton {
            objectName: "spellingCancel"
            label: "Cancel"
            buttonEnabled: !dialog.saving
            action: () => dialog.close()
        }
        AppFilledButton {
            objectName: "spellingSave"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            label: "Save"
            buttonEnabled: !dialog.saving
            isLoading: dialog.saving
            action: () => {
                const correct = correctField.text.trim()
                const spelling = spellingField.text.trim()
                if (correct === "" || spelling === "" || dialog.model === null)
                    return
                dialog.saving = true
                dialog.model.saveSpelling(dialog.entryId, correct, spelling)
            }
        }
    }
}
