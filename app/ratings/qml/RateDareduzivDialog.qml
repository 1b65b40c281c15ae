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
                ThumbButton {
                    objectName: "thumbGood"
                    label: "Good"
                    icon: "\ue8dc"
                    selectedIcon: "\ue8dc"
                    selected: dialog.model !== null && dialog.model.sentiment === "positive"
                    action: () => {
                        dialog.model.chooseSentiment("positive")
                        dialog.forceActiveFocus()
                    }
                }
                ThumbButton {
                    objectName: "thumbNeedsWork"
                    label: "Needs work"
                    icon: "\ue8db"
                    selectedIcon: "\ue8db"
                    selected: dialog.model !== null && dialog.model.sentiment === "negative"
                    action: () => {
                        dialog.model.chooseSentiment("negative")
                        dialog.forceActiveFocus()
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        if (dialog.model !== null)
            dialog.model.applyInitialDraft(form.model)
    }
}
