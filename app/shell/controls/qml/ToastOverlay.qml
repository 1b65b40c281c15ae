import QtQuick

// The snackbars, stacked at the top centre above the whole window.
Column {
    id: overlay

    property var presenter: null

    anchors.top: parent ? parent.top : undefined
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(480, parent ? parent.width : 480)
    z: 1000

    Repeater {
        model: overlay.presenter ? overlay.presenter.toasts : []
        delegate: AlertBanner {
            required property var modelData

            objectName: "snackbar"
            width: overlay.width
            type: modelData.type
            title: modelData.title
            message: modelData.message
            actionLabel: modelData.actionLabel
            actionHandler: modelData.actionLabel !== "" ? (() => overlay.presenter.triggerAction(modelData.id)) : null
            closeHandler: () => overlay.presenter.close(modelData.id)
        }
    }
}
