import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The macro form in a panel at the window's right edge, as tall as the
// window and up to 640 wide, sliding in over a 20 % black barrier ("Close
// macro") that a tap dismisses. Closing asks "Discard changes?" when there
// are unsaved edits; a save, copy or delete closes it. It takes the
// keyboard as it opens (its audio trigger first) and keeps it while open:
// Tab goes round its controls, Escape closes it as its close button does.
Popup {
    id: panel

    property var screens: null
    property var form: null
    // Where a macro opened during an onboarding tour goes instead.
    property var router: null
    // The hotkey settings' model the placeholder help reads its keys from.
    property var hotkeySettings: null

    objectName: "macroEditorPanel"
    parent: Overlay.overlay
    modal: true
    padding: 0
    width: Math.min(screens !== null ? screens.panelWidth : 640, parent !== null ? parent.width : 640)
    height: parent !== null ? parent.height : 0
    x: parent !== null ? parent.width - width : 0
    y: 0
    closePolicy: Popup.NoAutoClose
    focus: true
    onOpened: body.trigger.forceActiveFocus(Qt.PopupFocusReason)
    Overlay.modal: DialogBarrier {
        objectName: "macroPanelBarrier"
        color: Qt.rgba(0, 0, 0, 0.2)
        Accessible.name: "Close macro"
        TapHandler { onTapped: if (panel.form !== null) panel.form.requestClose() }
    }
    DialogName {
        popup: panel
        name: panel.form !== null ? panel.form.title : ""
    }
    enter: Transition {
        NumberAnimation { property: "x"; from: panel.parent.width; to: panel.parent.width - panel.width; duration: 220; easing.type: Easing.OutCubic }
    }

    // A macro opened from the library or the home card: the panel, or its
    // page while an onboarding tour runs (the tour follows the route).
    function openMacro(routeId) {
        if (screens !== null && screens.tourRunning() && router !== null) {
            router.goTo("/settings/macros/" + routeId)
            return
        }
        openFor(routeId)
    }
    // Opens the form for a macro id, or "new".
    function openFor(routeId) {
        if (form !== null)
            form.release()
        form = screens.openEditor(routeId, panel)
        open()
    }
    onClosed: {
        if (form !== null)
            form.release()
        form = null
    }

    Connections {
        target: panel.form
        function onCloseRequested() { panel.close() }
        function onOutcome(kind, macroId) {
            if (kind === "copied") {
                panel.openFor(String(macroId))
            } else if (kind !== "updated") {
                panel.close()
            }
        }
    }

    background: Rectangle { color: Styles.pageBackground }
    contentItem: ColumnLayout {
        spacing: 16
        Keys.onEscapePressed: if (panel.form !== null) panel.form.requestClose()
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Text {
                objectName: "macroTitle"
                Layout.fillWidth: true
                text: panel.form !== null ? panel.form.title : ""
                elide: Text.ElideRight
                font.pixelSize: 20
                font.bold: true
            }
            MacroSourceBadge {
                text: panel.form !== null ? panel.form.badge : ""
                withIcon: panel.form !== null && panel.form.badgeHasIcon
            }
            AppIconButton {
                objectName: "macroPanelClose"
                icon: "close"
                semanticLabel: "Close"
                action: () => panel.form.requestClose()
            }
        }
        MacroStatusBanner {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: panel.form !== null ? panel.form.notice : ""
            conflict: panel.form !== null && panel.form.noticeConflict
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            contentWidth: availableWidth
            MacroEditorForm {
                id: body
                width: parent.width
                form: panel.form
                hotkeySettings: panel.hotkeySettings
                router: panel.router
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            AppDangerButton {
                objectName: "macroDelete"
                visible: panel.form !== null && panel.form.canDelete
                label: "Delete"
                isLoading: panel.form !== null && panel.form.isDeleting
                buttonEnabled: panel.form !== null && !panel.form.busy
                action: () => panel.form.remove()
            }
            Item { Layout.fillWidth: true }
            AppSecondaryButton {
                objectName: "macroCancel"
                label: "Cancel"
                buttonEnabled: panel.form !== null && !panel.form.busy
                action: () => panel.form.requestClose()
            }
            AppFilledButton {
                id: saveButton
                objectName: "macroSave"
                label: "Save"
                isLoading: panel.form !== null && panel.form.isSaving
                buttonEnabled: panel.form !== null && !panel.form.isDeleting
                action: () => panel.form.save()
                TourAnchor { anchorId: "macro_save"; target: saveButton }
            }
        }
    }
}
