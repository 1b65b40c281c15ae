import QtQuick

// The foot of a step card: two equal halves 12 apart, the text button
// "Previous" (48 high) on the left when there is a previous action, the
// large gradient button with its label on the right when there is a label.
// A half without its button stays empty, so "Previous" alone keeps the
// left half. Shown only when it holds a button.
Item {
    id: row

    property string primaryLabel: ""
    property var primaryAction: null
    property bool primaryEnabled: true
    property var previousAction: null
    // The names the two buttons are found by.
    property string previousObjectName: "previousButton"
    property string primaryObjectName: "primaryButton"

    readonly property real halfWidth: Math.max(0, (width - 12) / 2)

    objectName: "previousPrimaryButtonRow"
    visible: primaryLabel !== "" || previousAction !== null
    implicitHeight: visible ? Math.max(previous.visible ? previous.height : 0, primary.visible ? primary.height : 0) : 0

    PreviousStepButton {
        id: previous

        objectName: row.previousObjectName
        visible: row.previousAction !== null
        width: row.halfWidth
        height: 48
        pressAction: row.previousAction
    }
    AppButton {
        id: primary

        objectName: row.primaryObjectName
        visible: row.primaryLabel !== ""
        x: row.halfWidth + 12
        width: row.halfWidth
        label: row.primaryLabel
        buttonEnabled: row.primaryEnabled
        action: row.primaryAction
    }
}
