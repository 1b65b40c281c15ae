import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The help box under the macro content: how placeholders are made, an
// example line with its placeholders drawn as the content field draws
// them, and the keys that move between them while dictating.
Rectangle {
    id: help

    // The hotkey settings' model (its navigation chords) and the router
    // its "Change keys" link opens the settings through; either may be
    // null.
    property var hotkeySettings: null
    property var router: null
    // The content field's placeholder colour.
    readonly property color placeholderColour: "#479E4C"

    objectName: "placeholderHelpCard"
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: "#F4F6FE"

    ColumnLayout {
        id: column

        x: 12
        y: 12
        width: help.width - 24
        spacing: 8

        RowLayout {
            spacing: 6
            Text {
                text: "\ue88e"
                font.family: Styles.iconFont
                font.pixelSize: 18
                color: Styles.primary
            }
            Text {
                objectName: "helpTitle"
                text: "Using Placeholders"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
        }
        Text {
            objectName: "helpText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Type / to insert a placeholder (text, dropdown, or number). Select text and choose a type to convert it into a placeholder. Click on a green placeholder to edit its settings."
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
        Text {
            id: example

            // The example's own fixed words, marked up as placeholders.
            function marked(s) { return "<u><font color=\"" + help.placeholderColour + "\">" + s + "</font></u>" }

            objectName: "helpExample"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: "Example:&nbsp;&nbsp;Patient is a " + marked("55") + " year old " + marked("[male or female]") + "."
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
        PlaceholderNavigationHint {
            objectName: "placeholderNavigationHint"
            Layout.fillWidth: true
            model: help.hotkeySettings
            router: help.router
        }
    }
}
