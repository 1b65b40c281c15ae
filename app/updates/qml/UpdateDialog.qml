import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The update dialog's card over its model (UpdateDialogModel): the offer,
// the download's progress, the install, the failure. The views cross-fade
// (200 ms) as the model moves between them; a critical update shows no
// close icon, "Later" or "Cancel".
Rectangle {
    id: dialog

    property QtObject model: null
    readonly property string view: model !== null ? model.view : "info"
    readonly property bool dismissible: model !== null && model.dismissible

    implicitWidth: 440
    implicitHeight: content.implicitHeight + 56
    radius: 16
    color: "#FFFFFF"
    border.width: 1
    border.color: "#E6E6E6"

    Keys.onEscapePressed: {
        if (dialog.model !== null)
            dialog.model.dismiss()
    }

    ColumnLayout {
        id: content
        objectName: "updateDialogContent"
        x: 28
        y: 28
        width: parent.width - 56
        spacing: 0

        // Restarted on each change of view: the new one fades in.
        NumberAnimation on opacity {
            id: fade
            from: 0
            to: 1
            duration: 200
        }
        Connections {
            target: dialog
            function onViewChanged() { fade.restart() }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            visible: dialog.view !== "installing"
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 10
                color: dialog.view === "error" ? "#FDECEA" : "#F1F3FE"
                Text {
                    anchors.centerIn: parent
                    font.family: Styles.iconFont
                    font.pixelSize: 20
                    text: dialog.view === "error" ? "\ue000" : "\ue923"
                    color: dialog.view === "error" ? "#C62828" : "#0D28BF"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "updateDialogTitle"
                    Layout.fillWidth: true
                    text: dialog.model !== null ? dialog.model.title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Styles.typography.title.pixelSize
                    font.weight: Font.DemiBold
                    color: "#1A1A1A"
                }
                RowLayout {
                    spacing: 8
                    visible: dialog.view !== "error"
                    Rectangle {
                        objectName: "versionChip"
                        implicitWidth: chipText.implicitWidth + 12
                        implicitHeight: chipText.implicitHeight + 4
                        radius: 4
                        color: "#F1F3FE"
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: dialog.model !== null ? dialog.model.versionChip : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "#0D28BF"
                        }
                    }
                    Text {
                        objectName: "updateSize"
                        visible: dialog.view === "info" && text !== ""
                        text: dialog.model !== null ? dialog.model.sizeText : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#666666"
                    }
                }
            }
            AppIconButton {
                objectName: "closeUpdateDialog"
                Layout.alignment: Qt.AlignTop
                visible: dialog.view === "info" && dialog.dismissible
                icon: "\ue5cd"
                color: "#999999"
                size: "small"
                semanticLabel: "Close update dialog"
                action: () => dialog.model.dismiss()
            }
        }

        // The offer: the warning of a required update and the notes.
        ColumnLayout {
            objectName: "updateInfoView"
            Layout.fillWidth: true
            visible: dialog.view === "info"
            spacing: 0
            Rectangle {
                objectName: "requiredWarning"
                Layout.fillWidth: true
                Layout.topMargin: 20
                visible: dialog.model !== null && dialog.model.warning !== ""
                implicitHeight: warningText.implicitHeight + 20
                radius: 8
                color: "#FDECEA"
                border.color: "#F5C2BE"
                Text {
                    id: warningText
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: dialog.model !== null ? dialog.model.warning : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: "#C62828"
                }
            }
            Text {
                objectName: "whatsNewHeading"
                Layout.topMargin: 20
                visible: dialog.model !== null && dialog.model.hasReleaseNotes
                text: "What's new"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.DemiBold
                color: "#1A1A1A"
            }
            ScrollView {
                id: notesView
                objectName: "releaseNotes"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: dialog.model !== null && dialog.model.hasReleaseNotes
                Layout.preferredHeight: Math.min(160, notes.implicitHeight)
                clip: true
                Text {
                    id: notes
                    width: notesView.availableWidth
                    text: dialog.model !== null ? dialog.model.releaseNotes : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: "#444444"
                }
            }
        }

        // The download's progress.
        ColumnLayout {
            objectName: "updateDownloadingView"
            Layout.fillWidth: true
            Layout.topMargin: 20
            visible: dialog.view === "downloading"
            spacing: 8
            ProgressBar {
                objectName: "downloadProgress"
                Layout.fillWidth: true
                indeterminate: dialog.model === null || dialog.model.progress < 0
                value: dialog.model !== null && dialog.model.progress >= 0 ? dialog.model.progress : 0
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "progressLeft"
                    Layout.fillWidth: true
                    text: dialog.model !== null ? dialog.model.progressLeft : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#666666"
                }
                Text {
                    objectName: "progressRight"
                    text: dialog.model !== null ? dialog.model.progressRight : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#666666"
                }
            }
        }

        // The install: the app restarts shortly.
        ColumnLayout {
            objectName: "updateInstallingView"
            Layout.fillWidth: true
            Layout.preferredWidth: content.width
            visible: dialog.view === "installing"
            spacing: 12
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 36
                implicitHeight: 36
                running: parent.visible
            }
            Text {
                objectName: "installingTitle"
                Layout.alignment: Qt.AlignHCenter
                text: dialog.model !== null ? dialog.model.title : ""
                textFormat: Text.PlainText
                font.pixelSize: Styles.typography.title.pixelSize
                font.weight: Font.DemiBold
                color: "#1A1A1A"
            }
        }

        // The install's and the failure's message.
        Text {
            objectName: "updateDialogMessage"
            Layout.fillWidth: true
            Layout.topMargin: dialog.view === "installing" ? 4 : 20
            visible: text !== ""
            horizontalAlignment: dialog.view === "installing" ? Text.AlignHCenter : Text.AlignLeft
            text: dialog.model !== null ? dialog.model.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            lineHeight: 1.4
            font.pixelSize: Styles.typography.body.pixelSize
            color: "#1A1A1A"
        }

        RowLayout {
            objectName: "updateDialogButtons"
            Layout.fillWidth: true
            Layout.topMargin: 24
            // From the labels, not the buttons' own visibility: a button
            // inside a hidden row reads as hidden, so the row would never
            // show again once a view without buttons had hidden it.
            visible: dialog.model !== null && (dialog.model.primaryLabel !== "" || dialog.model.secondaryLabel !== "")
            spacing: 12
            AppOutlineButton {
                id: secondary
                objectName: "updateDialogSecondary"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: label !== ""
                label: dialog.model !== null ? dialog.model.secondaryLabel : ""
                action: () => dialog.model.secondary()
            }
            AppDarkButton {
                id: primary
                objectName: "updateDialogPrimary"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: label !== ""
                label: dialog.model !== null ? dialog.model.primaryLabel : ""
                action: () => dialog.model.primary()
            }
        }
    }
}
