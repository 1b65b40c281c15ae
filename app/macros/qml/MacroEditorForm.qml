import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The macro form's body: the audio trigger and the content with
// placeholders. The host (the full page or the right-hand panel) adds its
// header, the status banner and its own buttons.
ColumnLayout {
    id: formView

    // MacroEditorModel.
    property var form: null
    // The hotkey settings' model and the router, for the placeholder
    // help's navigation keys and its link to change them; either may be
    // null.
    property var hotkeySettings: null
    property var router: null
    readonly property alias content: contentEditor
    readonly property alias trigger: triggerField

    objectName: "macroEditorForm"
    spacing: 0

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: formView.form !== null && formView.form.listLoading
        running: visible
    }
    Text {
        objectName: "macroFormError"
        visible: formView.form !== null && formView.form.listError !== ""
        text: formView.form !== null ? formView.form.listError : ""
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        visible: formView.form !== null && !formView.form.listLoading && formView.form.listError === ""

        Text { text: "Audio Trigger *"; font.bold: true }
        Text { text: "A magic word to insert this macro"; color: Styles.secondaryText; Layout.bottomMargin: 6 }
        TextField {
            id: triggerField

            objectName: "macroTrigger"
            // Named by its label; it takes text through its editable text.
            readonly property string accessibleName: "Audio Trigger"
            Accessible.description: "A magic word to insert this macro"
            Layout.fillWidth: true
            placeholderText: "Example: Insert Physical exam"
            text: formView.form !== null ? formView.form.trigger : ""
            // Typed, or written by an assistive technology.
            onTextChanged: if (formView.form !== null && text !== formView.form.trigger) formView.form.trigger = text
            Keys.onReturnPressed: contentEditor.textArea.forceActiveFocus()
            TourAnchor { anchorId: "macro_audio_trigger"; target: triggerField }
        }
        Item { implicitHeight: 24 }
        Text { text: "Macro Content *"; font.bold: true }
        RowLayout {
            Layout.bottomMargin: 6
            Text { text: "Type or paste in your Macro text. Use / to add placeholders."; color: Styles.secondaryText }
            Text {
                objectName: "macroLearnMore"
                text: "Learn more"
                color: Styles.primary
                font.underline: true
                // A link: pressed over the bus, or by Enter or Space once
                // Tab reaches it.
                Accessible.role: Accessible.Link
                Accessible.onPressAction: formView.form.openHelp()
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        formView.form.openHelp()
                        event.accepted = true
                    }
                }
                FocusRing { radius: 4 }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: formView.form.openHelp()
                }
            }
        }
        MacroContentEditor {
            id: contentEditor

            Layout.fillWidth: true
            form: formView.form
            hint: "Constitutional: No fever, chills, or weight loss.\nEyes: Pupils equal and reactive to light.\nRespiratory: Lungs clear to auscultation bilaterally.\nCardiovascular: Regular rate and rhythm, no murmurs."
        }
        Item { implicitHeight: 16 }
        UsingPlaceholdersHelp {
            Layout.fillWidth: true
            hotkeySettings: formView.hotkeySettings
            router: formView.router
        }
    }
    PlaceholderDialog { model: formView.form !== null ? formView.form.placeholderDialog : null }
    MacroConfirmDialog { question: formView.form !== null ? formView.form.dialog : null }
}
