import QtQuick
import Ovelin.Shell

// Under the macro content ("macro-convert-bar"): while Format Macro runs,
// its progress line alone; else Make Static (while the text has a
// placeholder or a "{{ }}" token) and Format Macro, which is disabled while
// the text is blank. One row aligned to the right, 8 apart.
Item {
    id: bar

    property var form: null
    readonly property bool processing: form !== null && form.isFormatting
    readonly property bool blank: form === null || form.content.trim() === ""

    objectName: "macro-convert-bar"
    implicitHeight: 40 + 16

    Row {
        objectName: "macroProcessing"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        visible: bar.processing
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 16
            strokeWidth: 2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Processing...."
            color: Styles.secondaryText
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        visible: !bar.processing
        MacroEditorActionTile {
            id: makeStaticTile
            objectName: "makeStaticTile"
            visible: !bar.blank && bar.form !== null && bar.form.hasFillablePlaceholders
            title: "Make Static"
            description: "Turns green placeholders and {{ }} brackets into plain text so the macro inserts exactly as written."
            AppSecondaryButton {
                objectName: "makeStatic"
                label: "Make Static"
                // What the hover bubble explains.
                Accessible.description: makeStaticTile.description
                leadingIcon: "\ue262"
                size: "small"
                action: () => bar.form.makeStatic()
            }
        }
        MacroEditorActionTile {
            id: formatMacroTile
            objectName: "formatMacroTile"
            title: "Format Macro"
            description: "Auto-detect and highlight fillable placeholders."
            AppSecondaryButton {
                id: formatButton
                objectName: "formatMacro"
                label: "Format Macro"
                Accessible.description: formatMacroTile.description
                leadingIcon: "\ue65f"
                size: "small"
                buttonEnabled: !bar.blank
                action: bar.blank ? null : () => bar.form.format()
                TourAnchor { anchorId: "macro_format"; target: formatButton }
            }
        }
    }
}
