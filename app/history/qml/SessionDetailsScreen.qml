import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// One past dictation over a SessionDetailsModel: "Back", the title, and a
// card with the meta row and the copy button, the rating row ("Rate" or
// "Update" opens the rating dialog) and the whole transcript, selectable,
// with the search query marked when the page was opened from a search.
// The transcript and the resolution are outside text, drawn as plain text.
Rectangle {
    id: screen

    property QtObject model: null
    property var backHandler: null
    property QtObject ratingDialogs: null
    readonly property bool rated: model !== null && model.ratingSentiment !== ""
    readonly property alias transcriptField: transcript
    readonly property alias marks: marks

    color: Styles.pageBackground

    component MetaItem: Row {
        property string glyph
        property string label
        spacing: 6
        Text { anchors.verticalCenter: parent.verticalCenter; text: parent.glyph; font.family: Styles.iconFont; font.pixelSize: 16; color: Styles.secondaryText }
        Text { anchors.verticalCenter: parent.verticalCenter; text: parent.label; font.pixelSize: 12; color: Styles.secondaryText }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        AppTextButton {
            objectName: "detailsBack"
            label: "Back"
            leadingIcon: "\ue5cb"
            action: () => { if (screen.backHandler !== null) screen.backHandler() }
        }
        Text { text: "Session Details"; font.pixelSize: 24; font.weight: Font.DemiBold; color: Styles.onSurface; Accessible.role: Accessible.Heading }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 16
            color: "#FFFFFF"
            border.color: Styles.divider
            clip: true

            // Wheel turns over the frame's margins scroll the details.
            PointerRegionRegistration { scrollView: scroller }
            Flickable {
                id: scroller
                anchors.fill: parent
                anchors.margins: 20
                contentWidth: width
                contentHeight: cardColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: cardColumn
                    width: scroller.width
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: metaFlow.implicitHeight + 20
                            radius: 10
                            color: "#F5F7FA"
                            Flow {
                                id: metaFlow
                                objectName: "sessionMetaRow"
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.margins: 10
                                spacing: 16
                                MetaItem { objectName: "metaDateTime"; glyph: "\ue8b5"; label: screen.model !== null ? screen.model.dateTime : "" }
                                MetaItem { objectName: "metaDuration"; glyph: "\ue425"; label: screen.model !== null ? screen.model.duration : "" }
                                MetaItem { objectName: "metaWords"; glyph: "\ue262"; label: screen.model !== null ? screen.model.words : "" }
                            }
                        }
                        AppIconButton {
                            objectName: "copyTranscript"
                            icon: "\ue14d"
                            tooltip: "Copy to clipboard"
                            action: () => screen.model.copyTranscript()
                        }
                    }
                    Rectangle {
                        objectName: "sessionRatingRow"
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        implicitHeight: ratingRow.implicitHeight + 24
                        radius: 10
                        color: screen.rated ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.06) : "#FFFFFF"
                        border.color: screen.rated ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.4) : Styles.divider
                        RowLayout {
                            id: ratingRow
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.margins: 12
                            spacing: 10
                            Text {
                                objectName: "ratingIcon"
                                text: screen.model === null || !screen.rated ? "\ue8dd"
                                      : screen.model.ratingSentiment === "positive" ? "\ue8dc" : "\ue8db"
                                font.family: Styles.iconFont
                                font.pixelSize: 18
                                color: screen.rated ? Styles.primary : Styles.secondaryText
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    objectName: "ratingText"
                                    Layout.fillWidth: true
                                    text: screen.model !== null ? screen.model.ratingText : ""
                                    wrapMode: Text.WordWrap
                                    color: Styles.onSurface
                                }
                                Text {
                                    objectName: "ratingFailed"
                                    visible: screen.model !== null && screen.model.ratingFailed
                                    text: "Couldn't load prior rating"
                                    font.pixelSize: 12
                                    color: Styles.secondaryText
                                }
                                Text {
                                    objectName: "ratingResolution"
                                    Layout.fillWidth: true
                                    visible: text !== ""
                                    text: screen.model !== null ? screen.model.resolution : ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.pixelSize: 12
                                    color: Styles.onSurface
                                }
                            }
                            AppOutlineButton {
                                objectName: "rateButton"
                                size: "small"
                                label: screen.rated ? "Update" : "Rate"
                                action: () => screen.model.rate()
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 20
                        implicitHeight: transcript.implicitHeight + 24
                        radius: 10
                        color: "#FFFFFF"
                        border.color: Styles.divider
                        TextEdit {
                            id: transcript
                            objectName: "sessionTranscript"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 12
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: screen.model !== null ? screen.model.transcript : ""
                            color: Styles.onSurface
                            // A read-only text a screen reader reads through.
                            Accessible.role: Accessible.EditableText
                            Accessible.readOnly: true
                            Accessible.name: "Transcript"
                            font.pixelSize: Styles.typography.body.pixelSize
                        }
                        MatchHighlighter {
                            id: marks
                            document: transcript.textDocument
                            query: screen.model !== null ? screen.model.highlightQuery : ""
                            accent: Styles.primary
                        }
                    }
                }
            }
        }
    }
    RatingDialogHost {
        objectName: "ratingHost"
        dialogs: screen.ratingDialogs
    }
}
