import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// A vertically scrolling page with its scroll bar always shown: the header
// block, then the main block taking the rest of the height, then the
// bottom block, 286 high. Past 1024 of width, half the rest goes to either
// side, so the content stays at most 1024 wide and centred.
Flickable {
    id: page

    property Component headerContent: null
    property Component mainContent: null
    property Component bottomContent: null
    readonly property real sideMargin: SharedControlRules.centeredPageMargin(width)

    objectName: "centeredPageLayout"
    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    Column {
        id: column

        objectName: "centeredPageContent"
        x: page.sideMargin
        width: page.width - 2 * page.sideMargin
        Loader {
            id: headerBlock
            width: parent.width
            sourceComponent: page.headerContent
        }
        Loader {
            objectName: "centeredPageMain"
            width: parent.width
            height: Math.max(implicitHeight, page.height - headerBlock.height - bottomBlock.height)
            sourceComponent: page.mainContent
        }
        Loader {
            id: bottomBlock
            width: parent.width
            height: page.bottomContent !== null ? 286 : 0
            sourceComponent: page.bottomContent
        }
    }
}
