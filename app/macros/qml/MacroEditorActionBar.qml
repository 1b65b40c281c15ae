import QtQuick
import Ovelin.Shell

// Under the macro content: Format Macro (the text turned into a macro by
// the server), busy while it runs.
Row {
    id: bar

    property var form: null

    objectName: "macroEditorActionBar"
    padding: 8
    spacing: 8
    AppSecondaryButton {
        objectName: "formatMacro"
        label: "Format Macro"
        size: "small"
        isLoading: bar.form !== null && bar.form.isFormatting
        action: () => bar.form.format()
    }
}
