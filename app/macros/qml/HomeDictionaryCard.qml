import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The home dashboard's dictionary: "Manage" (with the number of rows when
// there are some) opens the dictionary page; a progress mark while the
// list first loads; why, when it could not be loaded (never the
// introduction of an empty dictionary then); without rows an introduction
// and an example, else the first four rows, the practice's with its lock.
Rectangle {
    id: card

    property var model: null
    property var router: null
    property string title: "Dictionary"
    readonly property int rowCount: model !== null ? model.rowCount : 0
    readonly property bool loading: model === null || model.listKind === "loading"
    readonly property bool failed: model !== null && model.listKind === "error"

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    ColumnLayout {
        id: content

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Dictionary"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            AppTextButton {
                objectName: "dictionaryManage"
                label: card.rowCount === 0 ? "Manage" : "Manage (" + card.rowCount + ")"
                // What it manages, for a screen reader.
                semanticLabel: "Dictionary: " + label
                size: "small"
                action: () => {
                    if (card.router !== null)
                        card.router.goTo("/settings/dictionary")
                }
            }
        }
        Spinner {
            objectName: "dictionaryCardLoading"
            visible: card.loading
            size: 20
        }
        Text {
            objectName: "dictionaryCardError"
            Layout.fillWidth: true
            visible: card.failed
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: card.failed ? card.model.errorText : ""
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.error
        }
        ColumnLayout {
            objectName: "dictionaryIntro"
            Layout.fillWidth: true
            visible: !card.loading && !card.failed && card.rowCount === 0
            spacing: 8
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Image {
                    source: "assets/dictionary_image.png"
                    sourceSize.width: 64
                    sourceSize.height: 64
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "Dictionary is a collection of word replacements applied automatically during dictation."
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
            Text {
                textFormat: Text.PlainText
                text: "An example word replacement:"
                font.italic: true
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.secondaryText
            }
        }
        Rectangle {
            Layout.fillWidth: true
            visible: !card.loading && !card.failed
            implicitHeight: 28
            radius: 4
            color: "#F2F5FA"
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    textFormat: Text.PlainText
                    text: "Corrected Word"
                    font.pixelSize: Styles.typography.body.pixelSize - 2
                    font.weight: Font.Bold
                    color: Styles.secondaryText
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    textFormat: Text.PlainText
                    text: "Replacement Word"
                    font.pixelSize: Styles.typography.body.pixelSize - 2
                    font.weight: Font.Bold
                    color: Styles.secondaryText
                }
            }
        }
        Repeater {
            model: card.loading || card.failed ? [] : card.rowCount === 0
                                       ? [{heard: "example word", correct: "example-word"}]
                                       : card.model.previewRows
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 6
                Rectangle {
                    visible: index > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Styles.divider
                }
                RowLayout {
                    objectName: "dictionaryCardRow"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Text {
                        objectName: "cardRowHeard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.heard
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.onSurface
                    }
                    Text {
                        text: "\ue5c8"
                        font.family: Styles.iconFont
                        font.pixelSize: 14
                        color: Styles.secondaryText
                    }
                    Text {
                        objectName: "cardRowCorrect"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.correct
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.onSurface
                    }
                    // The practice's entry carries its lock, as in the
                    // dictionary's table: beside the user's own entry of
                    // the same words it is not the same line twice. Every
                    // row keeps the slot, so that the columns stay in line.
                    Item {
                        implicitWidth: 16
                        implicitHeight: 16
                        Text {
                            objectName: "cardRowLock"
                            anchors.centerIn: parent
                            visible: modelData.siteManaged === true
                            text: "\ue897"
                            Accessible.name: "Managed by your practice"
                            font.family: Styles.iconFont
                            font.pixelSize: 16
                            color: Styles.secondaryText
                            AppToolTip {
                                visible: cardLockHover.hovered
                                text: "Managed by your practice"
                            }
                            HoverHandler { id: cardLockHover }
                        }
                    }
                }
            }
        }
    }
}
