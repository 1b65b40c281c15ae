import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The dictation rating form: the prompt with submit and close, an optional
// rating row, the chips of the chosen sentiment, the comment and the
// privacy notice. Its choices live in RatingFeedbackFormModel; sending is
// the owner's (submitHandler receives the draft).
ColumnLayout {
    id: form

    property alias sentiment: rating.sentiment
    property alias submitting: rating.submitting
    property string title
    property string submitLabel: "Send feedback"
    property string errorText: ""
    property Component ratingRow: null
    property int commentMinLines: 4
    property int commentMaxLines: 10
    property var submitHandler: null
    property var closeHandler: null
    readonly property alias model: rating
    readonly property alias commentField: comment
    // What ratingRow made (null without one).
    readonly property alias ratingRowItem: ratingRowLoader.item

    spacing: 12

    RatingFeedbackFormModel {
        id: rating
        onSubmitted: draft => {
            if (form.submitHandler !== null)
                form.submitHandler(draft)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            visible: rating.sentiment !== ""
            font.family: Styles.iconFont
            font.pixelSize: 22
            text: rating.sentiment === "positive" ? "\ue8dc" : "\ue8db"
            color: Styles.primary
        }
        Text {
            Layout.fillWidth: true
            text: form.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        AppFilledButton {
            objectName: "ratingSubmit"
            implicitHeight: 36
            Layout.minimumWidth: implicitWidth
            label: form.submitLabel
            isLoading: rating.submitting
            buttonEnabled: rating.canSubmit
            action: () => rating.submit()
        }
        AppIconButton {
            icon: "\ue5cd"
            tooltip: "Close"
            size: "small"
            action: () => {
                if (form.closeHandler !== null)
                    form.closeHandler()
            }
        }
    }
    Loader {
        id: ratingRowLoader
        Layout.fillWidth: true
        active: form.ratingRow !== null
        visible: active
        sourceComponent: form.ratingRow
    }
    Flow {
        objectName: "ratingChips"
        Layout.fillWidth: true
        visible: rating.sentiment !== ""
        spacing: 8
        // One chip per label, kept through a toggle: a chip made anew would
        // take the keyboard with it, out of the dialog.
        Repeater {
            model: rating.chipLabels
            CategoryChip {
                required property string modelData
                required property int index
                label: modelData
                selected: index < rating.chips.length && rating.chips[index].selected
                action: () => rating.toggleChip(index)
            }
        }
    }
    Text {
        text: rating.caption
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Styles.onSurface
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(form.commentMaxLines, Math.max(form.commentMinLines, comment.lineCount)) * 20 + 16
        FormTextArea {
            id: comment
            objectName: "ratingComment"
            placeholderText: rating.hint
            // Named by the caption above it; the hint stays its description.
            Accessible.name: rating.caption
            wrapMode: TextEdit.Wrap
            font.pixelSize: 14
            text: rating.comment
            background: Rectangle { radius: 8; border.width: 1; border.color: "#D1D1D6" }
            // A TextArea has no length limit of its own: the model cuts
            // every change, pasting included, and the field shows its text.
            onTextChanged: {
                if (text === rating.comment)
                    return
                rating.comment = text
                if (text !== rating.comment) {
                    text = rating.comment
                    cursorPosition = text.length
                }
            }
        }
    }
    Text {
        text: "Please leave out patient names and identifying details."
        font.pixelSize: 12
        color: "#6B6B73"
    }
    Text {
        visible: form.errorText !== ""
        text: form.errorText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: Styles.error
    }
}
