import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// A search that matches no row: a search icon and the query in quotes.
RowLayout {
    property string query: ""

    objectName: "dictionaryNoMatch"
    spacing: 8
    Item { Layout.fillWidth: true }
    Text {
        text: "\ue8b6"
        font.family: Styles.iconFont
        font.pixelSize: 18
        color: Styles.secondaryText
    }
    Text {
        objectName: "noMatchText"
        textFormat: Text.PlainText
        text: "No entries match \"" + parent.query + "\""
        font.pixelSize: Styles.typography.body.pixelSize
        color: Styles.secondaryText
    }
    Item { Layout.fillWidth: true }
}
