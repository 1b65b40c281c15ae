import QtQuick
import QtTest
import Ovelin.App

// The main window with a signed-in fixture: its layout at 1280 x 720 (the
// render kept as an artefact), the narrow shell, branch stacks, the panel's
// controls, the assistant popover and the workspace preload on the fake
// clock.
Item {
    id: stage

    width: 1280
    height: 720

    Component {
        id: appComponent
        MainApp { anchors.fill: parent }
    }

    // The remote-session banners' side: the prompt, and the buttons' asks.
    QtObject {
        id: sessionBanners

        property bool promptShown: true
        property string promptType: "info"
        property string promptTitle: "Citrix Session Detected"
        property string promptLine: "Connect for remote dictation support"
        property string promptAction: "Connect"
        property bool lostShown: false
        property string lostType: "warning"
        property string lostTitle: ""
        property string lostLine: ""
        property string lostAction: ""
        property int connects: 0

        function connectSession() { connects += 1 }
        function dismiss() { promptShown = false; lostShown = false }
    }

    // The update banner's side: one update on offer.
    QtObject {
        id: updateOffer

        property bool shown: true
        property bool installing: false
        property string message: "A new version is ready."
        property string actionLabel: "Update"
        property string semanticsLabel: "Update available"
        property string actionSemanticsLabel: "Update now"
        property string tone: "accent"
        property bool busy: false
        property bool dismissible: true

        function act() {}
        function dismiss() { shown = false }
    }

    TestCase {
        name: "HomeShell"
        when: windowShown

        // A binding loop on any of the shell's screens fails the test.
        function init() {
            failOnWarning(/Binding loop detected/)
        }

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
        function rectOf(item) {
            const p = item.mapToItem(stage, 0, 0)
            return { x: p.x, y: p.y, width: item.width, height: item.height }
        }
        function signedInApp(width) {
            const shell = fixture.newShell(true)
            const app = createTemporaryObject(appComponent, stage, { shell: shell, "anchors.fill": undefined,
                                                                     width: width, height: 720 })
            tryVerify(() => findNamed(app, "homeDashboard") !== null && findNamed(app, "homeDashboard").visible, 5000)
            return app
        }

        function test_main_window_layout_at_1280() {
            const app = signedInApp(1280)
            waitForRendering(app)
            const bar = rectOf(findNamed(app, "homeTopBar"))
            compare(bar.y, 0)
            compare(bar.x, 0)
            compare(bar.height, 56)
            compare(bar.width, 1280)
            const panel = rectOf(findNamed(app, "homeDareduzivPanel"))
            compare(panel.height, 72)
            compare(panel.y + panel.height, 720)
            const content = rectOf(findNamed(app, "centeredPageContent"))
            compare(content.width, 1024)
            compare(content.x, 128)
            const side = rectOf(findNamed(app, "sidePanel"))
            compare(side.width, 286)
            const main = rectOf(findNamed(app, "mainColumn"))
            // The main column takes the rest of the row, up to the side panel.
            compare(main.x + main.width, side.x)
            compare(main.x, content.x)
            fuzzyCompare(side.x + side.width, content.x + content.width, 0.5)
            compare(findNamed(app, "topBarTitle").text, "Ovelin Dareduziv")
            // The bar's entries sit side by side: the title right after the
            // logo, Help right after Assistant, the avatar right after Help.
            const logo = rectOf(findNamed(app, "topBarLogo"))
            compare(rectOf(findNamed(app, "topBarTitle")).x, logo.x + logo.width)
            const assistant = rectOf(findNamed(app, "assistantButton"))
            const help = rectOf(findNamed(app, "helpButton"))
            compare(help.x, assistant.x + assistant.width)
            compare(rectOf(findNamed(app, "accountAvatar")).x, help.x + help.width)
            // The theme sets no logo colour: the logo keeps its own.
            verify(!findNamed(app, "topBarLogo").tinting)
            compare(findNamed(app, "welcomeTitle").text, "Welcome Jordan!")
            verify(findNamed(app, "welcomeSubtitle").text.indexOf("Ready for your first dictation?") >= 0)
            for (const name of ["homeTopBar", "homeDareduzivPanel", "accountAvatar", "welcomeHeader"]) {
                const r = rectOf(findNamed(app, name))
                verify(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 720, name)
            }
            const image = grabImage(app)
            image.save(fixture.artifactsDir + "/home_shell_1280x720.png")
        }

        // The notice of a dictation the engine ended on its own (the idle
        // stop) is drawn as a strip across the page under the greeting: its
        // text readable in the strip, its close button at the strip's right.
        function test_the_auto_stop_notice_is_drawn_across_the_page() {
            const app = signedInApp(1280)
            const text = "It looks like you stepped away \u2014 we've ended this session to save resources. "
                         + "Just press play when you're ready to continue!"
            fixture.setNotice(text)
            const strip = findNamed(app, "noticeStrip")
            tryVerify(() => strip !== null && strip.visible, 5000, "no notice strip")
            waitForRendering(app)
            const content = rectOf(findNamed(app, "centeredPageContent"))
            const box = rectOf(strip)
            fuzzyCompare(box.width, content.width, 0.5)
            compare(box.x, content.x)
            const header = rectOf(findNamed(app, "welcomeHeader"))
            verify(box.y >= header.y + header.height - 0.5, "the strip overlaps the greeting")
            const words = findNamed(strip, "noticeStripText")
            compare(words.text, text)
            verify(words.width > 0 && words.height > 0, "the notice's text has no room")
            const close = rectOf(findNamed(strip, "noticeStripClose"))
            verify(close.x > box.x + box.width / 2, "the close button is at " + close.x)
            grabImage(app).save(fixture.artifactsDir + "/home_notice_strip.png")
            mouseClick(findNamed(strip, "noticeStripClose"))
            tryVerify(() => !strip.visible, 5000, "the notice stayed")
        }

        // The prompt is part of the home page's top section: under the
        // welcome header and the update banner's slot, above the
        // dictation's strips; the top bar stays at the top, and other pages
        // do not show it.
        function test_remote_session_prompt_in_the_home_pages_top_section() {
            sessionBanners.promptShown = true
            sessionBanners.connects = 0
            const app = signedInApp(1280)
            fixture.giveShellRemoteSessionBanners(sessionBanners)
            updateOffer.shown = true
            fixture.giveShellUpdateBanner(updateOffer)
            fixture.setNotice("Your session ended.")
            const prompt = findNamed(app, "remoteSessionPrompt")
            const strip = findNamed(app, "noticeStrip")
            tryVerify(() => prompt.visible && prompt.height > 0 && strip !== null && strip.visible, 5000)
            waitForRendering(app)
            compare(rectOf(findNamed(app, "homeTopBar")).y, 0)
            const header = rectOf(findNamed(app, "welcomeHeader"))
            tryVerify(() => findNamed(app, "homeUpdateSlot").visible, 5000)
            const slot = rectOf(findNamed(app, "homeUpdateSlot"))
            const shown = rectOf(prompt)
            verify(header.y + header.height <= slot.y + 0.5, "the update slot is above the greeting")
            verify(slot.y + slot.height <= shown.y + 0.5, "the prompt is above the update slot")
            verify(shown.y + shown.height <= rectOf(strip).y + 0.5, "the prompt is below the notice strip")
            const content = rectOf(findNamed(app, "centeredPageContent"))
            compare(shown.x, content.x + 16)
            compare(shown.width, content.width - 32)
            grabImage(app).save(fixture.artifactsDir + "/home_shell_remote_session_prompt_1280x720.png")

            app.shell.router.goTo("/account")
            tryVerify(() => !findNamed(app, "homeDashboard").visible, 5000)
            verify(!prompt.visible)
            app.shell.router.goTo("/")
            sessionBanners.dismiss()
            tryVerify(() => !findNamed(app, "remoteSessionBanners").visible, 5000)
            fixture.setNotice("")
            fixture.giveShellRemoteSessionBanners(null)
            fixture.giveShellUpdateBanner(null)
        }

        function test_narrow_shell_at_599() {
            const app = signedInApp(599)
            waitForRendering(app)
            compare(findNamed(app, "homeDareduzivPanel").height, 140)
            const hotkey = rectOf(findNamed(app, "hotkeyChip"))
            const mode = rectOf(findNamed(app, "modeChip"))
            compare(mode.x + mode.width, hotkey.x + hotkey.width)
            compare(mode.y - (hotkey.y + hotkey.height), 6)
            verify(findNamed(app, "narrowColumn").visible)
            verify(!findNamed(app, "wideRow").visible)
            const column = findNamed(app, "narrowColumn")
            const order = []
            for (let i = 0; i < column.children.length; ++i) {
                const item = column.children[i].item
                if (item && item.title !== undefined)
                    order.push(item.objectName)
            }
            compare(order, ["HomeMacrosCard", "HomeHistoryCard", "HomeVoiceCommandsCard", "HomeDictionaryCard",
                            "HomeHandheldMicCard", "HomeHotkeysCard"])
            grabImage(app).save(fixture.artifactsDir + "/home_shell_599x720.png")
        }

        function test_branch_stacks_and_tab_index() {
            const app = signedInApp(1280)
            const router = app.shell.router
            app.height = 360
            const scroll = findNamed(app, "homeScroll")
            tryVerify(() => scroll.contentHeight > scroll.height + 40, 5000)
            scroll.contentY = 40
            router.goTo("/audio")
            compare(router.locationPath, "/audio")
            router.goTo("/account")
            compare(router.locationPath, "/account")
            tryVerify(() => app.shell.shellTabIndex.value === 3, 5000)
            compare(router.branchPages[0], "audio-settings")
            router.goTo("/")
            compare(router.locationPath, "/")
            tryVerify(() => app.shell.shellTabIndex.value === 0, 5000)
            compare(scroll.contentY, 40)
            // The panel is absent on the handheld-microphone page only.
            router.goTo("/handheld-microphone")
            verify(!findNamed(app, "homeDareduzivPanel").visible)
            router.goTo("/audio")
            verify(findNamed(app, "homeDareduzivPanel").visible)
        }

        // A plain arrow on a control of the home page scrolls the page by
        // one line; the page does not move the control off the keyboard.
        function test_arrows_scroll_the_page_that_has_the_keyboard() {
            const app = signedInApp(1280)
            app.height = 360
            const scroll = findNamed(app, "homeScroll")
            tryVerify(() => scroll.contentHeight > scroll.height + 40, 5000)
            const controls = []
            const collect = item => {
                if (item.activeFocusOnTab === true && item.visible && item.enabled)
                    controls.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(scroll.contentItem)
            verify(controls.length > 0)
            controls[0].forceActiveFocus(Qt.TabFocusReason)
            scroll.contentY = 0
            const line = findNamed(app, "appShortcuts").lineStep
            keyClick(Qt.Key_Down)
            compare(scroll.contentY, line)
            keyClick(Qt.Key_Down)
            compare(scroll.contentY, 2 * line)
            keyClick(Qt.Key_Up)
            compare(scroll.contentY, line)
            verify(controls[0].activeFocus)
        }

        function test_history_branch_shows_the_history_page_once_the_shell_has_it() {
            const app = signedInApp(1280)
            const router = app.shell.router
            router.goTo("/dareduziv-history")
            tryVerify(() => findNamed(app, "historyScreen") === null)
            fixture.giveShellHistory(historyWorld.newScreen())
            tryVerify(() => findNamed(app, "historyScreen") !== null && findNamed(app, "historyScreen").visible, 5000)
            // Ctrl+F, Ctrl+P and Ctrl+K on the history page open its search.
            for (const key of [Qt.Key_F, Qt.Key_P, Qt.Key_K]) {
                app.forceActiveFocus()
                keyClick(key, Qt.ControlModifier)
                tryVerify(() => app.shell.history.search !== null)
                keyClick(Qt.Key_Escape)
                tryVerify(() => app.shell.history.search === null)
            }
            mouseClick(findNamed(app, "historyBack"))
            compare(router.locationPath, "/")
            // Elsewhere they open nothing of the history.
            app.forceActiveFocus()
            keyClick(Qt.Key_F, Qt.ControlModifier)
            compare(app.shell.history.search, null)
            fixture.giveShellHistory(null)
        }

        // A card opens its session's page; a search hit opens it with the
        // query marked; "Back" returns to the list.
        function test_session_pages_from_the_list_and_the_search() {
            const app = signedInApp(1280)
            const router = app.shell.router
            router.goTo("/dareduziv-history")
            fixture.giveShellHistory(historyWorld.newScreen())
            historyWorld.useRouter(router)
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(3, 0, 3)
            tryVerify(() => findNamed(app, "sessionCard(s1)") !== null, 5000)
            mouseClick(findNamed(app, "sessionCard(s1)"))
            compare(router.locationPath, "/dareduziv-history/sessions/s1")
            tryVerify(() => findNamed(app, "sessionDetailsScreen") !== null, 5000)
            let page = findNamed(app, "sessionDetailsScreen")
            compare(page.model.transcript, "Left knee pain after a fall, <b>no</b> swelling; X-ray ordered.")
            compare(page.marks.matchCount, 0)
            mouseClick(findNamed(page, "detailsBack"))
            compare(router.locationPath, "/dareduziv-history")

            tryVerify(() => findNamed(app, "historyScreen") !== null, 5000)
            app.forceActiveFocus()
            keyClick(Qt.Key_K, Qt.ControlModifier)
            tryVerify(() => app.shell.history.search !== null)
            const host = findNamed(app, "searchHost")
            tryVerify(() => host.item !== null && host.item.popup.field.activeFocus)
            for (const c of "knee")
                keyClick(c)
            tryVerify(() => app.shell.history.search !== null && app.shell.history.search.hits.length === 1, 5000)
            keyClick(Qt.Key_Return)
            tryCompare(router, "locationPath", "/dareduziv-history/sessions/s1")
            tryVerify(() => findNamed(app, "sessionDetailsScreen") !== null, 5000)
            page = findNamed(app, "sessionDetailsScreen")
            compare(page.model.highlightQuery, "knee")
            compare(page.marks.matchCount, 1)
            fixture.giveShellHistory(null)
        }

        function test_voice_commands_branch_keeps_its_search_and_goes_back_home() {
            const app = signedInApp(1280)
            const router = app.shell.router
            router.goTo("/voice-commands")
            tryVerify(() => findNamed(app, "voiceCommandsScreen") !== null
                            && findNamed(app, "voiceCommandsScreen").visible, 5000)
            const sheet = findNamed(app, "voiceCommandsScreen")
            sheet.model.query = "item"
            router.goTo("/")
            router.goTo("/voice-commands")
            compare(findNamed(app, "voiceCommandsScreen").model.query, "item")
            mouseClick(findNamed(sheet, "voiceCommandsBack"))
            compare(router.locationPath, "/")
        }

        // The home card's "View All" opens the full list; its categories
        // stand between dividers, each over its chips.
        function test_voice_commands_card_opens_the_full_list() {
            const app = signedInApp(1280)
            const card = findNamed(app, "HomeVoiceCommandsCard")
            verify(card !== null)
            compare(findNamed(card, "cardTitle").text, "Voice Commands")
            for (const id of ["navigation", "selection", "editing", "macros", "formatting"])
                verify(findNamed(card, "homeCommands_" + id) !== null, id)
            mouseClick(findNamed(card, "voiceCommandsViewAll"))
            compare(app.shell.router.locationPath, "/voice-commands")
        }

        // A shell that opens on the branch shows the sheet, and the same
        // sheet stays built when the branch is left.
        function test_voice_commands_sheet_built_when_the_shell_opens_on_it() {
            const shell = fixture.newShell(true)
            shell.router.goTo("/voice-commands")
            const app = createTemporaryObject(appComponent, stage, { shell: shell, "anchors.fill": undefined,
                                                                     width: 1280, height: 720 })
            tryVerify(() => findNamed(app, "voiceCommandsScreen") !== null
                            && findNamed(app, "voiceCommandsScreen").visible, 5000)
            const sheet = findNamed(app, "voiceCommandsScreen")
            shell.router.goTo("/")
            tryVerify(() => !sheet.visible, 5000)
            compare(findNamed(app, "voiceCommandsScreen"), sheet)
        }

        function test_microphone_chip_opens_its_menu() {
            const app = signedInApp(1280)
            const layer = app.Window.contentItem
            mouseClick(findNamed(app, "mic_selector"))
            tryVerify(() => findNamed(layer, "refreshDevices") !== null, 5000)
            verify(findNamed(layer, "refreshDevices").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => findNamed(layer, "refreshDevices") === null, 5000)
        }

        function test_account_back_returns_home() {
            const app = signedInApp(1280)
            const avatar = findNamed(app, "accountAvatar")
            avatar.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(app.shell.router.locationPath, "/account")
            verify(avatar.selected)
            // The page takes the focus after its frame; Tab goes on from
            // there to the header's Back, not to the window's first control.
            const back = findNamed(app, "accountBack")
            tryVerify(() => app.Window.activeFocusItem !== avatar, 5000)
            keyClick(Qt.Key_Tab)
            verify(back.activeFocus)
            keyClick(Qt.Key_Return)
            compare(app.shell.router.locationPath, "/")
        }

        function test_signed_out_shows_the_sign_in_page() {
            const shell = fixture.newShell(false)
            const app = createTemporaryObject(appComponent, stage, { shell: shell })
            compare(shell.router.locationPath, "/login")
            verify(findNamed(app, "loginScreen") !== null)
            verify(fixture.logLines.indexOf("Redirecting to login - auth required") >= 0)
        }

        function test_assistant_popover_is_at_most_one() {
            const app = signedInApp(1280)
            const button = findNamed(app, "assistantButton")
            mouseClick(button)
            verify(findNamed(app, "assistantPopover") !== null)
            // The panel's box (its card and the card's 16 px margin) with its
            // right edge on the window's, 48 px below its top.
            const panel = rectOf(findNamed(findNamed(app, "assistantPopover"), "assistantPanel"))
            compare(panel.x + panel.width + 16, 1280)
            compare(panel.y - 16, 48)
            button.action()
            tryVerify(() => findNamed(app, "assistantPopover") === null, 5000)
            button.action()
            verify(findNamed(app, "assistantPopover") !== null)
            keyClick(Qt.Key_Escape)
            tryVerify(() => findNamed(app, "assistantPopover") === null, 5000)
        }

        function test_assistant_card_keeps_its_margin_and_casts_a_shadow() {
            const app = signedInApp(1280)
            findNamed(app, "assistantButton").action()
            const popover = findNamed(app, "assistantPopover")
            verify(popover !== null)
            const card = findNamed(popover, "assistantPanel")
            const at = card.mapToItem(popover, 0, 0)
            compare([card.width, card.height], [438, 500])
            compare(popover.width - (at.x + card.width), 16)
            compare(at.y, 48 + 16)
            const shadow = findNamed(popover, "assistantPanelShadow")
            verify(shadow !== null && shadow.visible)
            compare([shadow.offsetY, shadow.blur], [8, 24])
            compare([shadow.x, shadow.y, shadow.width], [card.x, card.y + 8, card.width])
        }

        function test_toggle_button_and_chips() {
            const app = signedInApp(1280)
            const toggle = findNamed(app, "play_button")
            compare(toggle.Accessible.name, "Start dictation")
            mouseClick(toggle)
            compare(fixture.starts, 1)
            fixture.setStatus("connecting")
            verify(findNamed(app, "stopSymbol").visible)
            mouseClick(toggle)
            compare(fixture.stops, 1)
            compare(findNamed(findNamed(app, "hotkeyChip"), "chipLabel").text, "Hotkey: Loading...")
            fixture.setHotkeyLoaded()
            compare(findNamed(findNamed(app, "hotkeyChip"), "chipLabel").text, "Hotkey: Ctrl + Shift + D")
            fixture.setRemote("connecting", true)
            compare(findNamed(findNamed(app, "modeChip"), "chipLabel").text, "Connecting...")
            const chip = findNamed(app, "modeChip")
            chip.toggle()
            verify(chip.popupOpen)
            // The menu card is raised: a shadow lies under it.
            verify(findNamed(findNamed(app.Window.contentItem, "targetModeMenu"), "menuCardShadow").visible)
            chip.toggle()
            verify(!chip.popupOpen)
            chip.toggle()
            keyClick(Qt.Key_Escape)
            verify(!chip.popupOpen)
        }

        // The fill follows the status with the pointer elsewhere: a stop by
        // the hotkey leaves the accent button, not a transparent box.
        function test_toggle_fill_follows_the_status() {
            const app = signedInApp(1280)
            mouseMove(findNamed(app, "homeTopBar"), 1, 1)
            const fill = findNamed(app, "toggleFill")
            compare(fill.color, Qt.color("#1132EE"))
            fixture.setStatus("active")
            compare(fill.color.a, 0)
            fixture.setStatus("idle")
            compare(fill.color, Qt.color("#1132EE"))
        }

        // A wheel turn over the account page's margin scrolls its content.
        function test_wheel_over_the_account_margin_scrolls_the_page() {
            const app = signedInApp(1280)
            app.height = 360
            app.shell.router.goTo("/account")
            const body = findNamed(app, "accountTabContent")
            tryVerify(() => body.visible && body.height > 0 && body.contentHeight > body.height, 5000)
            compare(body.contentY, 0)
            const at = body.mapToItem(app, 0, body.height / 2)
            mouseWheel(app, 40, at.y, 0, -120)
            verify(body.contentY > 0, "the margin's wheel turn did not reach the page")
        }

        // The dictation's changes are told to a screen reader on any page
        // of the shell: its start, its stop, and an error by its words.
        function test_the_dictations_changes_are_told_on_every_page() {
            const app = signedInApp(1280)
            app.shell.router.goTo("/account")
            accessibility.listen(findNamed(app, "dictationAnnouncer"))
            fixture.setStatus("active")
            fixture.setStatus("idle")
            fixture.setError("Engine disconnected")
            compare(accessibility.heard(), ["Recording", "Ready to dictate", "Engine disconnected"])
        }

        function test_live_preview_while_recording() {
            const app = signedInApp(1280)
            fixture.setStatus("active")
            fixture.setTranscript("   ")
            const text = findNamed(app, "previewText")
            compare(text.text, "Listening...")
            let long_ = ""
            for (let i = 0; i < 200; ++i)
                long_ += "word" + i + " "
            fixture.setTranscript(long_)
            const view = findNamed(app, "previewView")
            compare(view.height, 39)
            // Lines 19.5 px apart: the box shows two of them.
            verify(text.lineCount > 2)
            fuzzyCompare(text.contentHeight, text.lineCount * 19.5, 0.5)
            tryVerify(() => view.contentY > 0 && view.contentY === view.contentHeight - view.height, 5000)
            // The user scrolls back; an update with the same text leaves it.
            view.contentY = 0
            fixture.setTranscript(long_)
            waitForRendering(view)
            compare(view.contentY, 0)
            fixture.setTranscript(long_ + "more words at the end ")
            tryVerify(() => view.contentY > 0 && view.contentY === view.contentHeight - view.height, 5000)
        }

        function test_preload_failing_task_and_time_out() {
            const shell = fixture.newShell(true)
            const app = createTemporaryObject(appComponent, stage, { shell: shell })
            fixture.startPreload()
            verify(findNamed(app, "loadingScreen").visible)
            compare(findNamed(findNamed(app, "homeShell"), "loadingMessage").text, "Loading your workspace…")
            fixture.failPreloadTask()
            verify(fixture.logLines.indexOf("Home preload task failed: FailingTask") >= 0)
            verify(!shell.home.preloadDone)
            fixture.advance(9999)
            verify(!shell.home.preloadDone)
            fixture.advance(1)
            verify(shell.home.preloadDone)
            tryVerify(() => findNamed(app, "homeDashboard").visible, 5000)
        }

        function test_start_up_runs_once_after_the_first_frame() {
            const app = signedInApp(1280)
            tryVerify(() => fixture.startUps === 1, 5000)
            app.width = 900
            waitForRendering(app)
            app.shell.router.goTo("/account")
            app.shell.router.goTo("/")
            waitForRendering(app)
            compare(fixture.startUps, 1)
        }

        // The developer screen opens on its route over the shell's opener
        // and closes when the route is left, giving back only its own
        // hotkeys: the user's dictation hotkey stays.
        function test_text_automation_route_opens_and_closes_its_screen() {
            const shell = fixture.newShell(true)
            fixture.giveShellTestScreens(true)
            const app = createTemporaryObject(appComponent, stage, { shell: shell })
            tryVerify(() => findNamed(app, "homeDashboard") !== null && findNamed(app, "homeDashboard").visible, 5000)
            compare(fixture.registeredHotkeys(), ["dareduziv"])
            shell.router.goTo("/dev/text-automation")
            tryVerify(() => findNamed(app, "textAutomationTestScreen") !== null
                            && findNamed(app, "textAutomationTestScreen").visible, 5000)
            const screen = findNamed(app, "textAutomationTestScreen")
            verify(screen.model !== null)
            compare(findNamed(screen, "statusText").text, "Ready to test")
            compare(fixture.registeredHotkeys(), ["dareduziv", "text-automation-test-1", "text-automation-test-2",
                                                  "text-automation-test-3", "text-automation-test-4"])
            shell.router.goTo("/")
            tryVerify(() => findNamed(app, "textAutomationTestScreen") === null, 5000)
            tryVerify(() => fixture.registeredHotkeys().join(",") === "dareduziv", 5000)
        }

        // Without system-wide hotkeys the screen still opens, and its status
        // says why its hotkeys are missing.
        function test_text_automation_screen_without_hotkeys_says_so() {
            const shell = fixture.newShell(true)
            fixture.giveShellTestScreens(false)
            shell.router.goTo("/dev/text-automation")
            const app = createTemporaryObject(appComponent, stage, { shell: shell })
            tryVerify(() => findNamed(app, "textAutomationTestScreen") !== null
                            && findNamed(app, "textAutomationTestScreen").visible, 5000)
            const status = findNamed(findNamed(app, "textAutomationTestScreen"), "statusText")
            compare(status.text, "Error: System-wide hotkeys are not available on this desktop")
            verify(Qt.colorEqual(status.color, findNamed(app, "textAutomationTestScreen").errorColor))
        }

        // The search shortcuts reach the handlers, which open the dialogs,
        // on their own routes only.
        function test_search_shortcuts_on_their_routes_data() {
            return [
                {tag: "dictionary Ctrl+F", path: "/settings/dictionary", key: Qt.Key_F,
                 dialogs: ["Search personal dictionary"]},
                {tag: "history Ctrl+K", path: "/dareduziv-history", key: Qt.Key_K,
                 dialogs: ["Search dictation history"]},
                {tag: "macros Ctrl+F", path: "/settings/macros", key: Qt.Key_F, dialogs: []},
                {tag: "home Ctrl+F", path: "/", key: Qt.Key_F, dialogs: []},
            ]
        }
        function test_search_shortcuts_on_their_routes(data) {
            const app = signedInApp(1280)
            fixture.noteSearchDialogs()
            app.shell.router.goTo(data.path)
            compare(app.shell.router.locationPath, data.path)
            app.forceActiveFocus()
            keyClick(data.key, Qt.ControlModifier)
            compare(fixture.searchDialogTitles(), data.dialogs)
            // Closed without a choice: the page stays.
            compare(app.shell.router.locationPath, data.path)
        }

        function test_long_impersonated_email_is_elided() {
            const app = signedInApp(1280)
            let email = ""
            for (let i = 0; i < 40; ++i)
                email += "averylongname"
            fixture.setImpersonatedEmail(email + "@example.org")
            const text = findNamed(app, "impersonatedEmail")
            verify(text.visible)
            verify(text.truncated)
            verify(text.mapToItem(stage, 0, 0).x + text.width <= 1280)
        }

        // Once the signed-in bindings are there, the dashboard's hotkeys
        // card lists them and the settings branch shows their page.
        function test_hotkey_settings_in_the_shell() {
            const app = signedInApp(1280)
            fixture.giveShellHotkeySettings(hotkeyWorld.newModel())
            tryVerify(() => findNamed(app, "HomeHotkeysCard") !== null, 5000)
            mouseClick(findNamed(findNamed(app, "HomeHotkeysCard"), "hotkeySettingsButton"))
            tryVerify(() => findNamed(app, "hotkeyKeyListener") !== null, 5000)
            const page = findNamed(app, "hotkeySettingsPage")
            verify(page.item.visible)
            compare(findNamed(page.item, "screenHeading").text, "Hotkeys")
            // Inside the "Customize" frame, which marks the page's tile.
            const frame = findNamed(app, "settingsShell")
            verify(frame.visible)
            verify(findNamed(frame, "settingsTile_hotkeys").selected)
            verify(!findNamed(frame, "settingsTile_macros").selected)
            compare(findNamed(frame, "settingsContent").width, 480 + 48)
            waitForRendering(app)
            grabImage(app).save(fixture.artifactsDir + "/home_shell_hotkey_settings.png")
            mouseClick(findNamed(frame, "settingsBack"))
            compare(app.shell.router.locationPath, "/")
        }

        // Each page the account branch opens takes the keyboard on a
        // shown item a screen reader names: the system check, and the
        // account page again after the check's "Back" went with its page.
        function test_the_account_pages_take_the_keyboard_as_they_open() {
            const app = signedInApp(1280)
            systemCheckWorld.newPage(false)
            systemCheckWorld.registerWith(app.shell)
            app.shell.router.goTo("/account")
            tryVerify(() => findNamed(app, "accountPage") !== null, 5000)
            findNamed(app, "accountPage").selectTab("setup")
            tryVerify(() => findNamed(app, "runSystemCheck") !== null && findNamed(app, "runSystemCheck").visible, 5000)
            const focusedName = () => {
                const item = app.Window.activeFocusItem
                return item !== null && item.visible ? accessibility.name(item) : "<none>"
            }
            findNamed(app, "runSystemCheck").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => findNamed(app, "systemCheckBack") !== null && findNamed(app, "systemCheckBack").visible, 5000)
            tryCompare(app.shell.router, "locationPath", "/account/diagnostics")
            tryVerify(() => focusedName() === "Diagnostics", 5000, "the check's page: " + focusedName())
            findNamed(app, "systemCheckBack").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(app.shell.router, "locationPath", "/account")
            tryVerify(() => focusedName() === "Account", 5000, "the account page: " + focusedName())
            systemCheckWorld.unregisterShell()
        }

        // Hotkey editing waits for the whole dictation, its stop included.
        function test_hotkey_editing_waits_while_a_dictation_stops() {
            const app = signedInApp(1280)
            const settings = hotkeyWorld.newModel()
            fixture.giveShellHotkeySettings(settings)
            app.shell.router.goTo("/settings/dareduziv")
            tryVerify(() => findNamed(app, "hotkeyKeyListener") !== null, 5000)
            const busy = []
            for (const status of ["connecting", "active", "stopping", "idle", "error"]) {
                fixture.setStatus(status)
                busy.push(status + ":" + settings.dictationBusy)
            }
            compare(busy, ["connecting:true", "active:true", "stopping:true", "idle:false", "error:false"])
            fixture.setStatus("stopping")
            verify(findNamed(app, "busyNotice").visible)
            verify(!findNamed(app, "resetButton").buttonEnabled)
            fixture.setStatus("idle")
        }

        // Once signed in, the dashboard's handheld card leads to the
        // customisation page, which holds the microphone's buttons until
        // it is left.
        function test_handheld_microphone_page_in_the_shell() {
            const app = signedInApp(1280)
            fixture.giveShellHandheldMic(handheldWorld.newScreen(""), handheldWorld.newCard("Philips SpeechMike", true))
            tryVerify(() => findNamed(app, "HomeHandheldMicCard") !== null, 5000)
            // Clicked where it is drawn, once the cards below it moved down.
            waitForRendering(app)
            mouseClick(findNamed(findNamed(app, "HomeHandheldMicCard"), "handheldSettingsButton"))
            compare(app.shell.router.locationPath, "/handheld-microphone")
            tryVerify(() => handheldWorld.customizing(), 5000)
            const page = findNamed(app, "handheldMicPage")
            verify(page.item !== null && page.item.visible)
            waitForRendering(app)
            grabImage(app).save(fixture.artifactsDir + "/home_shell_handheld_microphone.png")
            app.shell.router.goTo("/")
            tryVerify(() => !handheldWorld.customizing(), 5000)
        }
    }
}
