import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// Why a macro is off in dictation, under the editor's header: the
// explanation after a warning icon in the warning colours for a trigger
// conflict, after an information icon in the neutral ones otherwise.
// Nothing shows for a macro that is on.
Rectangle {
    id: banner

    property string text
    property bool conflict: false
    readonly property color ink: conflict ? "#B54708" : "#475467"

    objectName: "dareduziv_off_banner"
    visible: text !== ""
    implicitHeight: row.implicitHeight + 24
    radius: 8
    color: conflict ? "#FFF4E5" : "#F1F3F5"
    border.color: conflict ? "#F5A524" : "#D0D5DD"

    RowLayout {
        id: row

        x: 12
        y: 12
        width: banner.width - 24
        spacing: 8
        // The icon font's warning and information icons.
        Text {
            objectName: "macroStatusBannerIcon"
            Layout.alignment: Qt.AlignTop
            text: banner.conflict ? "\ue002" : "\ue88e"
            font.family: Styles.iconFont
            font.pixelSize: 18
            color: banner.ink
            Accessible.ignored: true
        }
        Text {
            objectName: "macroStatusBannerText"
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Styles.typography.body.pixelSize
            color: banner.ink
        }
    }
}
