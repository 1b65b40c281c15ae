import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The history's rating dialog: the shared rating form under the dialog
// model's title and submit label, with the two thumbs as its rating row.
// The model (RateDareduzivDialogModel) submits and closes; the form keeps
// the choices.
Rectangle {
    id: dialog

    property QtObject model: null
    readonly property alias form: form

    implicitWidth: 560
    implicitHeight: form.implicitHeight + 48
    radius: 16
    color: "#FFFFFF"
    border.color: Styles.divider

    // The other sentiment: chosen, and the comment box lets go of the
    // keyboard, to the thumb just chosen: on the dialog's frame it would
    // rest on nothing a screen reader can name or tell.
    function choose(sentiment, thumb) {
        if (dialog.model === null || dialog.model.sentiment === sentiment)
            return
        dialog.model.chooseSentiment(sentiment)
        thumb.forceActiveFocus(Qt.TabFocusReason)
    }

    // As it opens, the keyboard goes to the thumb of the rating held, else
    // to "Good": the dialog's first choice, named on the bus.
    function takeKeyboard() {
        const row = form.ratingRowItem
        if (row !== null)
            row.takeKeyboard()
    }

    Keys.onEscapePressed: {
        if (dialog.model !== null)
            dialog.model.cancel()
    }

    RatingFeedbackForm {
        id: form
        anchors.fill: parent
        anchors.margins: 24
        title: dialog.model !== null ? dialog.model.title : ""
        submitLabel: dialog.model !== null ? dialog.model.submitLabel : "Send feedback"
        sentiment: dialog.model !== null ? dialog.model.sentiment : ""
        submitting: dialog.model !== null && dialog.model.submitting
        commentMinLines: 4
        commentMaxLines: 10
        submitHandler: draft => dialog.model.submitDraft(draft)
        closeHandler: () => dialog.model.cancel()
        ratingRow: Component {
            RowLayout {
                spacing: 12
                function takeKeyboard() {
                    (needsWork.selected ? needsWork : good).forceActiveFocus(Qt.TabFocusReason)
                }
                // Outlined thumbs (thumb_up_off_alt, thumb_down_off_alt),
                // filled while chosen; the chosen one again does nothing.
                ThumbButton {
                    id: good
                    objectName: "thumbGood"
                    label: "Good"
                    icon: "\ue9f3"
                    selectedIcon: "\ue8dc"
                    selected: dialog.model !== null && dialog.model.sentiment === "positive"
                    action: () => dialog.choose("positive", good)
                }
                ThumbButton {
                    id: needsWork
                    objectName: "thumbNeedsWork"
                    label: "Needs work"
                    icon: "\ue9f2"
                    selectedIcon: "\ue8db"
                    selected: dialog.model !== null && dialog.model.sentiment === "negative"
                    action: () => dialog.choose("negative", needsWork)
                }
            }
        }
    }

    Component.onCompleted: {
        if (dialog.model !== null)
            dialog.model.applyInitialDraft(form.model)
    }
}
