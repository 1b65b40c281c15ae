import QtQuick
import QtTest
import Ovelin.App

// The first screen of the main engine: it fills the window it is shown
// in and shows what it is for. It is made inside `stage`, a visible item
// of the window's size (a TestCase itself is never visible).
Item {
    id: stage

    width: 1280
    height: 720

    TestCase {
        id: testCase

        name: "Placeholders"
        when: windowShown

        Component {
            id: splashComponent
            SplashApp { anchors.fill: parent }
        }

        function childNamed(item, name) {
            for (var i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === name)
                    return item.children[i]
            }
            return null
        }

        // Starting, it is the bare splash frame: the logo, the name, the
        // line under it and the progress indicator, centred.
        function test_splash_shows_the_bare_frame_while_starting() {
            var splash = createTemporaryObject(splashComponent, stage)
            verify(splash !== null)
            compare(splash.width, 1280)
            compare(splash.height, 720)
            const frame = findChild(splash, "bareSplashFrame")
            verify(frame !== null && frame.visible)
            verify(findChild(frame, "logoBox").visible)
            compare(findChild(frame, "loadingTitle").text, "Ovelin Dareduziv")
            compare(findChild(frame, "loadingMessage").text, "Voice-to-Text Made Simple")
            const spinner = findChild(frame, "loadingSpinnerRing")
            verify(spinner !== null && spinner.visible)
            const logo = findChild(frame, "logoBox").mapToItem(splash, 50, 50)
            fuzzyCompare(logo.x, splash.width / 2, 1)
            verify(!childNamed(splash, "splashTitle").visible)
        }

        // A start that failed says so under the name, all of it inside the
        // window, with no progress shown; without a failure nothing shows
        // there.
        function test_splash_shows_a_failed_start() {
            var splash = createTemporaryObject(splashComponent, stage)
            var failure = childNamed(splash, "splashFailure")
            verify(failure !== null)
            verify(!failure.visible)
            const text = "Ovelin Dareduziv could not start.\n\nThe local database could not be opened: "
                       + "attempt to write a readonly database\n\nRestart the app and try again."
            splash.failure = text
            verify(failure.visible)
            compare(failure.text, text)
            verify(!findChild(splash, "bareSplashFrame").visible)
            var title = childNamed(splash, "splashTitle")
            verify(title.visible)
            compare(title.text, "Ovelin Dareduziv")
            verify(failure.y >= title.y + title.height)
            verify(title.y >= 0)
            verify(failure.y + failure.height <= splash.height)
            verify(failure.x >= 0 && failure.x + failure.width <= splash.width)
        }

        function test_splash_title_stays_inside_a_narrow_window() {
            var splash = createTemporaryObject(splashComponent, stage, { "anchors.fill": undefined, "width": 120, "height": 700 })
            splash.failure = "Restart the app and try again."
            var title = childNamed(splash, "splashTitle")
            verify(title.x >= 0)
            verify(title.x + title.width <= splash.width)
        }
    }
}
