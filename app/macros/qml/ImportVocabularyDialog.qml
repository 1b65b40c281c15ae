import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// "Import vocabulary": the pick of a plain text file, its preview (the
// summary and every word, the new ones marked) and the import; its state
// starts over at each opening. A finished import closes the dialog with
// the success notice.
Dialog {
    id: dialog

    property var model: null
    // Shows the success notice (title, message).
    property var notifySuccess: null

    objectName: "importVocabularyDialog"
    anchors.centerIn: parent
    modal: true
    title: "Import vocabulary"
    closePolicy: model !== null && model.importRunning ? Popup.NoAutoClose : Popup.CloseOnEscape
    Overlay.modal: DialogBarrier {}
    onAboutToShow: if (model !== null) model.openImport()
    onClosed: if (model !== null) model.closeImport()

    Connections {
        target: dialog.model
        function onImported(message) {
            if (dialog.notifySuccess !== null)
                dialog.notifySuccess("Vocabulary imported", message)
            dialog.close()
        }
    }

    contentItem: ColumnLayout {
        implicitWidth: 520
        spacing: 10
        Text {
            textFormat: Text.PlainText
            text: "Choose a plain text file with one term per line."
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
        }
        Text {
            textFormat: Text.PlainText
            text: "Up to 100 unique terms"
            font.pixelSize: Styles.typography.body.pixelSize - 2
            color: Styles.secondaryText
        }
        AppSecondaryButton {
            objectName: "choose-vocabulary-file"
            leadingIcon: "\ue2c6"
            label: dialog.model !== null && dialog.model.importFileName !== "" ? dialog.model.importFileName
                                                                              : "Choose .txt file"
            buttonEnabled: dialog.model !== null && !dialog.model.importPreviewRunning && !dialog.model.importRunning
            action: () => dialog.model.pickVocabularyFile()
        }
        Spinner {
            objectName: "vocabularyPreviewRunning"
            visible: dialog.model !== null && dialog.model.importPreviewRunning
            size: 20
        }
        Text {
            objectName: "vocabulary-import-error"
            Layout.fillWidth: true
            visible: dialog.model !== null && dialog.model.importError !== ""
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: dialog.model !== null ? dialog.model.importError : ""
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.error
        }
        Text {
            objectName: "vocabularyImportSummary"
            Layout.fillWidth: true
            visible: dialog.model !== null && dialog.model.hasImportPreview
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: dialog.model !== null ? dialog.model.importSummary : ""
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
        }
        Rectangle {
            Layout.fillWidth: true
            visible: dialog.model !== null && dialog.model.hasImportPreview
            implicitHeight: Math.min(240, wordColumn.implicitHeight + 2)
            radius: 8
            border.color: Styles.divider
            color: "transparent"
            Flickable {
                id: words
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                contentHeight: wordColumn.implicitHeight
                Column {
                    id: wordColumn
                    width: words.width
                    Repeater {
                        model: dialog.model !== null ? dialog.model.importWords : []
                        delegate: RowLayout {
                            required property var modelData
                            objectName: "vocabularyWord"
                            property bool isNew: modelData.isNew
                            width: wordColumn.width
                            height: 28
                            spacing: 8
                            Text {
                                Layout.leftMargin: 8
                                text: modelData.isNew ? "\ue147" : "\ue86c"
                                font.family: Styles.iconFont
                                font.pixelSize: 14
                                color: modelData.isNew ? Styles.primary : Styles.secondaryText
                            }
                            Text {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: modelData.text
                                font.pixelSize: Styles.typography.body.pixelSize
                                color: Styles.onSurface
                            }
                            Text {
                                objectName: "vocabularyNewLabel"
                                Layout.rightMargin: 8
                                visible: modelData.isNew
                                textFormat: Text.PlainText
                                text: "New"
                                font.pixelSize: Styles.typography.body.pixelSize - 2
                                color: Styles.primary
                            }
                        }
                    }
                }
            }
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppTextButton {
            objectName: "importCancel"
            label: "Cancel"
            buttonEnabled: dialog.model === null || !dialog.model.importRunning
            action: () => dialog.close()
        }
        AppFilledButton {
            objectName: "import-vocabulary-button"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            label: "Import"
            buttonEnabled: dialog.model !== null && dialog.model.canImport
            isLoading: dialog.model !== null && dialog.model.importRunning
            action: () => dialog.model.importVocabulary()
        }
    }
}
