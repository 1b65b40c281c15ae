import QtQuick
import QtQuick.Controls
import QtTest

// The windows' control style: a stock button is at least 88 by 48, with 20
// by 12 of room around its label; one that sets its own size keeps it.
Item {
    id: stage

    width: 640
    height: 240

    Component {
        id: shortLabel
        Button { text: "Add" }
    }
    Component {
        id: longLabel
        Button { text: "A label far wider than the smallest button" }
    }
    Component {
        id: ownSize
        Button { width: 112; height: 40; text: "Source" }
    }

    TestCase {
        name: "WindowTheme"
        when: windowShown

        function test_a_stock_button_takes_the_themes_size_and_room() {
            const add = createTemporaryObject(shortLabel, stage)
            compare([add.width, add.height], [88, 48])
            compare([add.leftPadding, add.rightPadding, add.topPadding, add.bottomPadding], [20, 20, 12, 12])
            const wide = createTemporaryObject(longLabel, stage)
            verify(wide.width > 88)
            compare(wide.width, wide.implicitContentWidth + 40)
            compare(wide.height, 48)
            const sized = createTemporaryObject(ownSize, stage)
            compare([sized.width, sized.height], [112, 40])
        }
    }
}
