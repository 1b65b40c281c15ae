import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The tour-card engine's screen: the card at the bottom-left with a 12 px
// margin, on a transparent window, as wide as it draws itself; nothing
// without a card. A banner card is drawn in its banner form. After each
// rebuilt frame the window is told the card's content height; a press
// moved 5 px drags the window.
Item {
    id: root

    property QtObject model
    readonly property Item card: loader.item
    readonly property bool cardShown: model !== null && model.hasCard && loader.item !== null

    objectName: "tourCardApp"

    function reportHeight() {
        if (model === null)
            return
        const box = loader.item
        const scroll = box && box.scrollView ? box.scrollView : null
        const extent = scroll ? Math.max(0, scroll.contentHeight - scroll.height) : -1
        model.reportContent(root.visible && root.Window.window !== null && root.Window.window.visible,
                            box !== null && box.width > 0 && box.height > 0, box ? box.height : 0, extent)
    }

    Connections {
        target: root.Window.window
        function onFrameSwapped() { root.reportHeight() }
    }
    Connections {
        target: root.model
        function onChanged() {
            if (root.Window.window)
                root.Window.window.update()
            root.announceCard()
        }
    }

    // Under the card: its buttons take their own presses, a press anywhere
    // else on it moved 5 px drags the window.
    MouseArea {
        anchors.fill: loader
        enabled: root.cardShown
        cursorShape: Qt.SizeAllCursor
        acceptedButtons: Qt.LeftButton
        onPressed: mouse => root.model.pointerDown(mouse.x, mouse.y)
        onPositionChanged: mouse => root.model.pointerMove(mouse.x, mouse.y)
        onReleased: root.model.pointerUp()
        onCanceled: root.model.pointerUp()
    }

    // Each card a screen reader is told of as it comes (this window never
    // takes the keyboard): its title, with its body; the same card sent
    // again is not told again.
    LiveAnnouncer {
        id: cardAnnouncer
        objectName: "tourCardAnnouncer"
    }
    property string announcedCard: ""
    function announceCard() {
        const card = model !== null && model.hasCard ? model.title + "\n" + model.body : ""
        if (card === announcedCard)
            return
        announcedCard = card
        if (card !== "")
            cardAnnouncer.say(model.title, model.body)
    }
    Component.onCompleted: announceCard()

    Loader {
        id: loader
        objectName: "tourCardBox"
        x: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        active: root.model !== null && root.model.hasCard
        sourceComponent: root.model && root.model.banner ? bannerCard : fullCard
        // The card's box changes with every card.
        property int key: root.model ? root.model.cardKey : 0
    }

    Component {
        id: fullCard
        TourCardFull {
            model: root.model
        }
    }
    Component {
        id: bannerCard
        TourCardBanner {
            model: root.model
            availableWidth: root.width - 24
        }
    }
    AppShortcuts { objectName: "appShortcuts" }
}
