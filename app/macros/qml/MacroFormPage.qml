import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The macro form as a full page ("/settings/macros/:macroId"): the header
// row with "Cancel" and "Save", the form, and "Delete" under it for a macro
// made here. After a create the form is empty again on ".../new"; after a
// copy the copy opens; after a delete the library shows.
Item {
    id: page

    property var screens: null
    property var router: null
    // The hotkey settings' model the placeholder help reads its keys from.
    property var hotkeySettings: null
    property string routeId: "new"
    // Grows with each create, so that a fresh form replaces the old one.
    property int generation: 0

    objectName: "macroFormPage"

    onRouteIdChanged: {
        if (formLoader.item !== null && formLoader.item.form !== null)
            formLoader.item.form.changeRoute(page.routeId)
    }

    Loader {
        id: formLoader

        anchors.fill: parent
        anchors.margins: 24
        // A fresh form with each create; another macro's route is loaded
        // into the same form.
        readonly property int key: page.generation
        onKeyChanged: { active = false; active = true }
        sourceComponent: Item {
            id: host

            // Opened once for the page's route; a later route goes to it
            // through changeRoute.
            property var form: null
            Component.onCompleted: form = page.screens !== null ? page.screens.openEditorPage(page.routeId, host) : null
            Component.onDestruction: if (form !== null) form.close()

            Connections {
                target: host.form
                function onOutcome(kind, macroId) {
                    if (page.router === null)
                        return
                    if (kind === "deleted") {
                        page.router.goTo("/settings/macros")
                    } else if (kind === "copied") {
                        page.router.goTo("/settings/macros/" + macroId)
                    } else if (kind === "created") {
                        page.generation += 1
                        page.router.goTo("/settings/macros/new")
                    }
                }
            }
            ColumnLayout {
                anchors.fill: parent
                spacing: 16
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Text {
                        objectName: "macroTitle"
                        // The page's title, a heading to a screen reader.
                        Accessible.role: Accessible.Heading
                        Layout.fillWidth: true
                        text: host.form !== null ? host.form.title : ""
                        elide: Text.ElideRight
                        font.pixelSize: 22
                        font.bold: true
                    }
                    MacroSourceBadge {
                        text: host.form !== null ? host.form.badge : ""
                        withIcon: host.form !== null && host.form.badgeHasIcon
                    }
                    AppSecondaryButton {
                        objectName: "macroCancel"
                        label: "Cancel"
                        buttonEnabled: host.form !== null && !host.form.busy
                        action: () => host.form.cancel()
                    }
                    AppFilledButton {
                        id: saveButton
                        objectName: "macroSave"
                        label: "Save"
                        isLoading: host.form !== null && host.form.isSaving
                        buttonEnabled: host.form !== null && !host.form.isDeleting
                        action: () => host.form.save()
                        Accessible.description: host.form !== null ? host.form.saveTooltip : ""
                        AppToolTip {
                            visible: saveButton.hovered && host.form !== null && host.form.saveTooltip !== ""
                            text: host.form !== null ? host.form.saveTooltip : ""
                        }
                        TourAnchor { anchorId: "macro_save"; target: saveButton }
                    }
                }
                Text {
                    visible: text !== ""
                    text: host.form !== null ? host.form.replacesOrbiskNote : ""
                    wrapMode: Text.WordWrap
                    color: Styles.secondaryText
                    Layout.fillWidth: true
                }
                MacroStatusBanner {
                    Layout.fillWidth: true
                    text: host.form !== null ? host.form.notice : ""
                    conflict: host.form !== null && host.form.noticeConflict
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    ColumnLayout {
                        width: parent.width
                        MacroEditorForm {
                            Layout.fillWidth: true
                            form: host.form
                            hotkeySettings: page.hotkeySettings
                            router: page.router
                        }
                        AppDangerButton {
                            objectName: "macroDelete"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 24
                            visible: host.form !== null && host.form.canDelete
                            label: "Delete"
                            isLoading: host.form !== null && host.form.isDeleting
                            buttonEnabled: host.form !== null && !host.form.busy
                            action: () => host.form.remove()
                        }
                    }
                }
            }
        }
    }
}
