import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// One row of the user's own table: a group row, the display row, or, for
// the row being edited, its two fields with "Cancel" and "Save". The edit
// fields start from the entry's own texts and "Heard as" takes the focus.
Loader {
    id: personalRow

    property var row: ({})
    property var page: null

    sourceComponent: row.group ? groupLine : (row.editing ? editLine : displayLine)

    Component {
        id: groupLine
        ImportedDictionaryEntryRow {
            row: personalRow.row
            page: personalRow.page
        }
    }
    Component {
        id: displayLine
        Item {
            implicitHeight: 40
            MouseArea {
                anchors.fill: parent
                onClicked: personalRow.page.model.startEditing(personalRow.row.firstId)
            }
            RowLayout {
                anchors.fill: parent
                spacing: 0
                Item {
                    implicitWidth: 32
                    Text {
                        objectName: "learnedMark"
                        anchors.centerIn: parent
                        visible: personalRow.row.learned === true
                        // Read as what its tooltip says.
                        Accessible.name: "Dareduziv learned this word automatically"
                        text: "\ue65f"
                        font.family: Styles.iconFont
                        font.pixelSize: 16
                        color: Styles.primary
                        AppToolTip {
                            visible: learnedHover.hovered
                            text: "Dareduziv learned this word automatically"
                        }
                        HoverHandler { id: learnedHover }
                    }
                }
                Text {
                    objectName: "rowCorrect"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: personalRow.row.correct
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                Item { implicitWidth: 16 }
                Text {
                    objectName: "rowHeard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: personalRow.row.heard
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                RowLayout {
                    Layout.preferredWidth: 72
                    spacing: 8
                    AppIconButton {
                        objectName: "edit-entry-" + personalRow.row.firstId
                        size: "small"
                        svgAsset: "assets/edit_icon.svg"
                        glyphSize: 16
                        tooltip: "Edit"
                        // Which entry, for a screen reader.
                        semanticLabel: "Edit " + personalRow.row.correct
                        action: () => personalRow.page.model.startEditing(personalRow.row.firstId)
                    }
                    AppIconButton {
                        objectName: "delete-entry-" + personalRow.row.firstId
                        size: "small"
                        icon: "\ue872"
                        tooltip: "Delete"
                        semanticLabel: "Delete " + personalRow.row.correct
                        action: () => personalRow.page.confirmDeleteEntry(personalRow.row.firstId,
                                                                          personalRow.row.heard + " \u2192 "
                                                                          + personalRow.row.correct)
                    }
                }
            }
        }
    }
    Component {
        id: editLine
        RowLayout {
            objectName: "editingRow"
            spacing: 8
            // The rows are drawn anew at every change of the list: what the
            // user typed lives in the page's draft of this entry, filled
            // from the entry's own texts when the edit starts, and only then
            // does "Heard as" take the focus.
            Component.onCompleted: {
                const starting = personalRow.page.draft.id !== personalRow.row.firstId
                const draft = personalRow.page.editDraft(personalRow.row)
                heard.text = draft.heard
                correct.text = draft.correct
                if (starting)
                    heard.input.forceActiveFocus()
                heard.input.textChanged.connect(() => personalRow.page.keepDraft(personalRow.row.firstId, heard.text, correct.text))
                correct.input.textChanged.connect(() => personalRow.page.keepDraft(personalRow.row.firstId, heard.text, correct.text))
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                DictionaryEntryField {
                    id: heard
                    objectName: "edit-misspelled-" + personalRow.row.firstId
                    Layout.fillWidth: true
                    placeholderText: "Heard as"
                    onSubmit: () => save.handleTap()
                }
                DictionaryEntryField {
                    id: correct
                    objectName: "edit-correct-" + personalRow.row.firstId
                    Layout.fillWidth: true
                    placeholderText: "Replace with"
                }
            }
            AppTextButton {
                objectName: "edit-cancel-" + personalRow.row.firstId
                label: "Cancel"
                buttonEnabled: !personalRow.row.saving
                action: () => {
                    personalRow.page.draft = {id: -1, heard: "", correct: ""}
                    personalRow.page.model.cancelEditing()
                }
            }
            AppFilledButton {
                id: save
                objectName: "edit-save-" + personalRow.row.firstId
                label: "Save"
                buttonEnabled: !personalRow.row.saving
                isLoading: personalRow.row.saving
                action: () => {
                    const heardOk = heard.check()
                    const correctOk = correct.check()
                    if (heardOk && correctOk)
                        personalRow.page.model.saveEntry(personalRow.row.firstId, heard.text, correct.text)
                }
            }
        }
    }
}
