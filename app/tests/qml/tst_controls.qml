import QtQuick
import QtQuick.Controls
import QtTest
import Ovelin.App
import Ovelin.Shell

// The shared controls: keyboard activation only with keyboard focus, press
// cancelled by dragging off, inert states, the banners and notices, the
// start screens, route focus and margin forwarding.
Item {
    id: stage

    width: 1280
    height: 720

    Component {
        id: buttonComponent
        Item {
            property alias button: theButton
            property int presses: 0
            anchors.fill: parent
            Item { focus: true; width: 1; height: 1 }
            AppDarkButton {
                id: theButton
                x: 100
                y: 100
                label: "Save"
                size: "medium"
                action: () => parent.presses += 1
            }
        }
    }
    Component {
        id: inertButtons
        Column {
            property alias disabled: disabledButton
            property alias noHandler: noHandlerButton
            property alias loading: loadingButton
            property alias small: smallButton
            property alias long_: longButton
            property alias back: backButton
            AppFilledButton { id: disabledButton; label: "Delete"; buttonEnabled: false; action: () => {} }
            AppFilledButton { id: noHandlerButton; label: "Delete" }
            AppFilledButton { id: loadingButton; label: "Delete"; isLoading: true; action: () => {} }
            AppSecondaryButton { id: smallButton; label: "X"; size: "small"; action: () => {} }
            AppOutlineButton { id: longButton; width: 140; size: "large"; leadingIcon: "\ue5c4"
                label: "A label far too long to fit inside the button"; action: () => {} }
            AppSecondaryButton { id: backButton; size: "small"; leadingIcon: "\ue5c4"; label: "Back"; action: () => {} }
        }
    }
    Component {
        id: accountHeaderComponent
        AccountPageHeader { width: 600 }
    }
    Component {
        id: bannerComponent
        AlertBanner { width: 400 }
    }
    Component {
        id: backdropComponent
        Rectangle { width: 440; height: 200; color: "white" }
    }
    Component {
        id: noticeComponent
        ConnectivityNotice { width: 600; message: "You're back online!"; showClose: true }
    }
    Component {
        id: loadingComponent
        LoadingScreen { anchors.fill: parent }
    }
    Component {
        id: authComponent
        AuthPageLayout { height: 720; Text { text: "form" } }
    }
    Component {
        id: focusComponent
        RouteFocusScope {
            id: scope
            property alias field: field
            property alias panel: panel
            property bool withPanel: true
            anchors.fill: parent
            PagePanel {
                id: panel
                anchors.fill: parent
                visible: scope.withPanel
                TextInput { id: field; width: 200; height: 30; text: "search" }
            }
        }
    }
    // A modal dialog over the pages, with a field of its own.
    Component {
        id: dialogComponent
        Popup {
            property alias field: dialogField
            modal: true
            focus: true
            width: 300
            height: 100
            Overlay.modal: DialogBarrier {}
            TextInput { id: dialogField; width: 200; height: 30 }
        }
    }
    Component {
        id: frameComponent
        CenteredPageFrame {
            anchors.fill: parent
            locationPath: "/account"
            Flickable {
                id: list
                objectName: "pageList"
                anchors.fill: parent
                contentHeight: 5000
                Component.onCompleted: parent.parent.parent.registerScrollView(list)
            }
        }
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function test_keys_activate_only_with_keyboard_focus() {
            const host = createTemporaryObject(buttonComponent, stage)
            const button = host.button
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(host.presses, 0)
            mouseClick(button)
            compare(host.presses, 1)
            verify(!button.activeFocus)  // a pointer press never takes focus
            keyClick(Qt.Key_Space)
            compare(host.presses, 1)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.focusHighlighted)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(host.presses, 4)
            // The focus ring shows the theme primary at 40 %.
            const ring = findNamed(button, "focusRing")
            fuzzyCompare(ring.border.color.a, 0.4, 0.01)
        }

        function test_dragging_off_cancels_the_press() {
            const host = createTemporaryObject(buttonComponent, stage)
            const button = host.button
            mousePress(button, 10, 10)
            verify(button.pressed_)
            mouseMove(button, button.width + 40, 10)
            verify(!button.pressed_)
            mouseRelease(button, button.width + 40, 10)
            compare(host.presses, 0)
        }

        function test_inert_buttons_keep_their_size_and_ignore_presses() {
            const column = createTemporaryObject(inertButtons, stage)
            for (const b of [column.disabled, column.noHandler, column.loading]) {
                verify(!b.interactive)
                b.forceActiveFocus(Qt.TabFocusReason)
                verify(!b.focusHighlighted)
                // A screen reader hears it is off, as a sighted user sees.
                verify(accessibility.states(b).indexOf("disabled") >= 0, b.objectName)
            }
            verify(accessibility.states(column.small).indexOf("disabled") < 0)
            compare(column.disabled.look.foreground, "#999999")
            compare(column.noHandler.look.foreground, "#ffffff")
            compare(column.loading.look.foreground, "#ffffff")
            verify(findNamed(column.loading, "spinner").visible)
            verify(!findNamed(column.loading, "content").visible)
            verify(column.loading.width >= 105 && column.loading.height >= 36)
            verify(column.small.width >= 48 && column.small.height >= 28)
            const label = findNamed(column.long_, "label")
            verify(label.truncated)
            verify(label.x + label.width <= column.long_.width)
            // Left to its own size, a button shows its whole label.
            const backLabel = findNamed(column.back, "label")
            verify(backLabel.width > 0)
            compare(backLabel.width, backLabel.implicitWidth)
            verify(!backLabel.truncated)
        }

        // The action's leading glyph and the title's own style; the close
        // control is a rounded surface that leaves its ink, in the Tab
        // order, closing on Space.
        function test_alert_banner_action_icon_title_style_and_close_control() {
            let closes = 0
            const banner = createTemporaryObject(bannerComponent, stage,
                { type: "info", title: "Offline", actionLabel: "View status", actionIcon: "\ue89e",
                  actionHandler: () => {}, closeHandler: () => { closes += 1 },
                  titleStyle: { pixelSize: 20, weight: Font.Bold, italic: true } })
            compare(findNamed(banner, "alertAction").leadingIcon, "\ue89e")
            const title = findNamed(banner, "alertTitle")
            compare(title.font.pixelSize, 20)
            compare(title.font.weight, Font.Bold)
            verify(title.font.italic)
            const close = findNamed(banner, "alertClose")
            // 12 px from the mark to the texts, 8 px from the texts to the
            // close control, which ends at the card's inner edge.
            const mark = findNamed(banner, "mark")
            const texts = findNamed(banner, "alertTexts")
            compare(texts.x - (mark.x + mark.width), 12)
            compare(close.x - (texts.x + texts.width), 8)
            compare(close.x + close.width, findNamed(banner, "alertCard").width - 24)
            compare(close.radius, 4)
            compare(close.width, 24)
            verify(Qt.colorEqual(close.color, "transparent"))
            const ripple = findNamed(close, "ripple")
            mousePress(close, 12, 12)
            tryVerify(() => ripple.opacity > 0 && ripple.width > 0, 5000, "the close control left no ink")
            mouseRelease(close, 12, 12)
            compare(closes, 1)
            close.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(closes, 2)
            compare(close.Accessible.name, "Close")
        }

        // Back leads with the chevron, shifted 8 px left of the 16 px
        // padding, above the title and the line of what the page holds.
        function test_account_page_header() {
            let backs = 0
            const header = createTemporaryObject(accountHeaderComponent, stage, { backHandler: () => backs += 1 })
            const back = findNamed(header, "accountBack")
            compare(back.leadingIcon, "\ue5cb")
            compare(back.label, "Back")
            compare(back.mapToItem(header, 0, 0).x, 8)
            mouseClick(back)
            compare(backs, 1)
        }

        function test_alert_banner_action_and_marks() {
            const withLabelOnly = createTemporaryObject(bannerComponent, stage, { type: "danger", title: "Failed", actionLabel: "Retry" })
            verify(!findNamed(withLabelOnly, "alertAction").visible)
            verify(!findNamed(withLabelOnly, "alertClose").visible)
            const full = createTemporaryObject(bannerComponent, stage,
                { type: "success", title: "Saved", message: "Done", actionLabel: "Undo", actionHandler: () => {}, closeHandler: () => {} })
            verify(findNamed(full, "alertAction").visible)
            verify(findNamed(full, "alertClose").visible)
            compare(findNamed(full, "alertCard").border.color, "#479e4c")
            compare(Styles.alertMark("success"), "assets/check.svg")
            for (const t of ["warning", "danger", "info"])
                compare(Styles.alertMark(t), "assets/alert.svg")
        }

        // The card's shadow: 4 px lower, spread 2, then blurred, so that it
        // goes on fading past its spread and is lighter the further out.
        function test_alert_banner_shadow_fades_past_its_spread() {
            const backdrop = createTemporaryObject(backdropComponent, stage)
            const banner = createTemporaryObject(bannerComponent, backdrop, { type: "info", title: "Saved" })
            const card = findNamed(banner, "alertCard")
            let image = null
            const below = d => { const p = card.mapToItem(stage, card.width / 2, card.height + d); return image.pixel(p.x, p.y) }
            tryVerify(() => { image = grabImage(stage); return !Qt.colorEqual(below(4), "white") }, 5000,
                      "no shadow under the card")
            const near = below(4)
            const far = below(4 + 2 + 5)
            verify(!Qt.colorEqual(far, "white"), "the shadow stops at its spread")
            verify(near.hslLightness < far.hslLightness, "the shadow does not fade: " + near + " " + far)
            verify(Qt.colorEqual(below(4 + 2 + 9), "white"), "the shadow reaches past its blur")
        }

        function test_notice_removed_while_waiting_never_reports() {
            let dismissed = 0
            const notice = createTemporaryObject(noticeComponent, stage, { autoDismissAfterMs: 3600000 })
            notice.dismissed.connect(() => dismissed += 1)
            notice.destroy()
            wait(0)
            compare(dismissed, 0)
        }

        function test_notice_closed_twice_exits_once() {
            let dismissed = 0
            let closes = 0
            const notice = createTemporaryObject(noticeComponent, stage, { closeHandler: () => closes += 1 })
            notice.dismissed.connect(() => dismissed += 1)
            tryCompare(notice, "opacity", 1, 5000)
            const close = findNamed(notice, "noticeClose")
            mouseClick(close)
            mouseClick(close)
            compare(closes, 2)
            tryCompare(notice, "opacity", 0, 5000)
            tryVerify(() => dismissed === 1, 5000)
            mouseClick(close)
            compare(dismissed, 1)
        }

        function test_the_notices_close_is_a_named_button() {
            let closes = 0
            const notice = createTemporaryObject(noticeComponent, stage, { closeHandler: () => closes += 1 })
            const area = findNamed(notice, "noticeCloseArea")
            compare(accessibility.role(area), Accessible.Button)
            compare(accessibility.name(area), "Close")
            verify(accessibility.press(area), "it has a Press action")
            compare(closes, 1)
        }

        function test_loading_screen_default_message() {
            const screen = createTemporaryObject(loadingComponent, stage)
            compare(findNamed(screen, "loadingMessage").text, "Voice-to-Text Made Simple")
            const title = findNamed(screen, "loadingTitle")
            compare(title.text, "Ovelin Dareduziv")
            // The typography's title style: 20 px bold.
            compare(title.font.pixelSize, 20)
            compare(title.font.weight, Font.Bold)
            const box = findNamed(screen, "logoBox")
            compare(box.width, 100)
            compare(box.radius, 24)
            // The box's gradient runs from its top-left corner to its
            // bottom-right one: two points the same distance along that
            // line have one colour, two across it differ.
            let image = null
            const at = (x, y) => { const p = box.mapToItem(screen, x, y); return image.pixel(p.x, p.y) }
            tryVerify(() => { image = grabImage(screen); return !Qt.colorEqual(at(10, 50), "white") }, 5000,
                      "the box is not drawn")
            image.save(fixture.artifactsDir + "/loading_screen.png")
            verify(Qt.colorEqual(at(10, 50), at(50, 10)), "not along the diagonal: " + at(10, 50) + " " + at(50, 10))
            verify(!Qt.colorEqual(at(10, 50), at(50, 90)), "no change across the diagonal")
        }

        // Back runs the page's own handler, else pops the current route.
        function test_auth_layout_back() {
            let pops = 0
            let handled = 0
            const router = { pop: () => pops += 1 }
            const popping = createTemporaryObject(authComponent, stage, { width: 899, showBack: true, router: router })
            mouseClick(findNamed(popping, "authBack"))
            compare(pops, 1)
            const handling = createTemporaryObject(authComponent, stage,
                { width: 899, showBack: true, router: router, backHandler: () => handled += 1 })
            mouseClick(findNamed(handling, "authBack"))
            compare([handled, pops], [1, 1])
        }

        function test_auth_layout_welcome_panel_from_900() {
            const narrow = createTemporaryObject(authComponent, stage, { width: 899 })
            verify(!findNamed(narrow, "welcomeHeroPanel").visible)
            compare(findNamed(narrow, "authFormColumn").width, 899)
            const wide = createTemporaryObject(authComponent, stage, { width: 900 })
            verify(findNamed(wide, "welcomeHeroPanel").visible)
            compare(findNamed(wide, "authFormColumn").width, 450)
            // The panel's pattern and picture are drawn; the picture keeps
            // its 48 : 47 shape within the panel's padding.
            const picture = findNamed(wide, "welcomeHeroImage")
            tryCompare(picture, "status", Image.Ready)
            tryCompare(findNamed(wide, "welcomeHeroPattern"), "status", Image.Ready)
            compare(picture.width, Math.min(384, 450 - 96))
            fuzzyCompare(picture.height, picture.width * 47 / 48, 0.5)
            grabImage(wide).save(fixture.artifactsDir + "/auth_layout_900.png")
        }

        function test_route_focus_lands_on_the_page_host_and_keeps_a_field() {
            const scope = createTemporaryObject(focusComponent, stage)
            tryVerify(() => scope.repairs === 1, 5000)
            verify(scope.panel.activeFocus)
            scope.field.forceActiveFocus()
            scope.routeKey = "0:/"
            tryVerify(() => scope.repairs === 2, 5000)
            verify(scope.field.activeFocus)
            scope.routeKey = "0:/"
            wait(0)
            compare(scope.repairs, 2)
            // Clicking blank space hands focus back to the page host.
            mouseClick(scope.panel, 600, 400)
            verify(scope.panel.activeFocus)
        }

        // A route change under an open dialog leaves the focus in the
        // dialog: the covered page's host is not usable until it closes.
        function test_route_focus_leaves_an_open_dialog_its_focus() {
            const scope = createTemporaryObject(focusComponent, stage)
            tryVerify(() => scope.repairs === 1, 5000)
            const dialog = createTemporaryObject(dialogComponent, stage)
            dialog.open()
            tryVerify(() => dialog.opened, 5000)
            dialog.field.forceActiveFocus()
            verify(!scope.usable(scope.panel))
            scope.routeKey = "1:/account"
            tryVerify(() => scope.repairs === 2, 5000)
            verify(dialog.field.activeFocus, "the repair took the focus out of the dialog")
            dialog.close()
            tryVerify(() => !dialog.visible, 5000)
            verify(scope.usable(scope.panel))
        }

        function test_route_focus_without_panel_uses_the_anchor() {
            const scope = createTemporaryObject(focusComponent, stage, { withPanel: false })
            tryVerify(() => scope.repairs === 1, 5000)
            verify(scope.anchorItem.activeFocus)
        }

        function test_margin_wheel_scrolls_the_registered_page() {
            const frame = createTemporaryObject(frameComponent, stage)
            const list = findNamed(frame, "pageList")
            const box = findNamed(frame, "centeredPageBox")
            compare(box.width, 1024)
            compare(box.x, 128)
            compare(list.contentY, 0)
            mouseWheel(frame, 40, 300, 0, -120)
            compare(list.contentY, 120)
            frame.forwarder.scrollView = null
            mouseWheel(frame, 40, 300, 0, -120)
            compare(list.contentY, 120)
        }
    }
}
