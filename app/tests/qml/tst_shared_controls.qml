import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The shared controls and small screens in their states: the select field
// through its keyboard and pointer paths, the update dialog,
// the rating form, the tour card layout, the level meter and the voice
// command sheet. Renders are kept in the build's artefacts.
Item {
    id: stage

    width: 1280
    height: 720

    function models() {
        return [{ value: 1, label: "Handheld One" }, { value: 2, label: "Handheld Two", trailing: "Detected" },
                { value: 3, label: "Desk Microphone" }, { value: 4, label: "Headset" },
                { value: 5, label: "A model name far too long to be shown whole inside the field" }]
    }

    Component {
        id: dropdownHost
        Item {
            property alias field: theField
            property var picked: []
            anchors.fill: parent
            Item { id: before; objectName: "before"; activeFocusOnTab: true; width: 10; height: 10 }
            AppDropdown {
                id: theField
                x: 100
                y: 100
                width: 320
                label: "Microphone model"
                items: stage.models()
                value: 2
                changeHandler: v => picked.push(v)
            }
            Item { id: after; objectName: "after"; activeFocusOnTab: true; x: 600; width: 10; height: 10 }
        }
    }
    Component {
        id: dialogComponent
        UpdateReadyDialog {
            x: 100
            y: 100
            version: "1.4.2"
            message: "Version 1.4.2 has been downloaded and is ready to install. The app will restart automatically."
        }
    }
    Component {
        id: whiteBackdrop
        Rectangle { width: 700; height: 600; color: "white" }
    }
    Component {
        id: gradientButton
        AppButton { x: 100; y: 100; width: 320; label: "Continue"; action: () => {} }
    }
    Component {
        id: ratingComponent
        RatingFeedbackForm { x: 40; y: 40; width: 560; title: "How was this dictation?" }
    }
    Component {
        id: tourComponent
        Item {
            property alias layout: tourLayout
            property alias card: tourCard
            anchors.fill: parent
            Rectangle { id: anchorBox; x: 500; y: 300; width: 120; height: 40; color: "#DCE4FF" }
            AnchoredTourCardLayout {
                id: tourLayout
                anchorRect: Qt.rect(anchorBox.x, anchorBox.y, anchorBox.width, anchorBox.height)
                card: Rectangle {
                    id: tourCard
                    objectName: "tourCard"
                    implicitWidth: 320
                    implicitHeight: 160
                    width: implicitWidth
                    height: Math.min(implicitHeight, tourLayout.maxCardHeight)
                    radius: 12
                    color: "#FFFFFF"
                    border.color: "#E5E5EA"
                }
            }
        }
    }
    Component {
        id: meterComponent
        Rectangle {
            width: 155
            height: 40
            color: "#1132EE"
            LevelBars { anchors.fill: parent; levels: [0, 0.2, 0.4, 0.6, 0.8, 1, 0.8, 0.6, 0.4, 0.2, 0, 0.5, 1, 0.5, 0, 0.3] }
        }
    }
    Component {
        id: sheetComponent
        VoiceCommandsScreen { anchors.fill: parent }
    }
    Component {
        id: tipComponent
        AppIconButton { x: 200; y: 300; icon: "\ue5cd"; tooltip: "Close"; action: () => {} }
    }

    Component {
        id: selectableBoxes
        Column {
            property alias pill: pillBox
            property alias mode: modeBox
            property alias option: optionBox
            property alias nav: navBox
            x: 40
            y: 40
            width: 400
            height: 300
            spacing: 8
            SettingsTabPill { id: pillBox; icon: "\ue7fd"; label: "Profile"; action: () => {} }
            SystemCheckModeCard { id: modeBox; label: "Full check"; action: () => {} }
            SelectableOptionCard { id: optionBox; width: 360; title: "Apps on this computer"
                description: "Dictate into programs on this computer"; action: () => {} }
            SideNavItem { id: navBox; icon: "\ue569"; label: "Navigation"; action: () => {} }
        }
    }
    Component {
        id: selectedBoxes
        Column {
            property alias pill: selectedPill
            property alias mode: selectedMode
            property alias option: selectedOption
            property alias thumb: selectedThumb
            property alias device: selectedDevice
            x: 40
            y: 40
            spacing: 8
            SettingsTabPill { id: selectedPill; icon: "\ue7fd"; label: "Profile"; selected: true; action: () => {} }
            SystemCheckModeCard { id: selectedMode; label: "Full check"; selected: true; action: () => {} }
            SelectableOptionCard { id: selectedOption; width: 360; title: "Apps on this computer"; selected: true
                description: "Dictate into programs on this computer"; action: () => {} }
            ThumbButton { id: selectedThumb; icon: "\ue8dc"; selectedIcon: "\ue8dc"; label: "Good"; selected: true
                action: () => {} }
            MicrophoneDeviceRow { id: selectedDevice; deviceName: "USB Microphone"; selected: true }
        }
    }
    Component {
        id: smallControls
        Column {
            property alias nav: navItem
            property alias device: deviceRow
            property alias phone: phoneRow
            property alias option: optionCard
            property alias chips: chipRow
            property alias link: linkText
            property int navTaps: 0
            property int deviceTaps: 0
            x: 40
            y: 40
            spacing: 8
            SideNavItem { id: navItem; icon: "\ue569"; label: "Navigation"; action: () => parent.navTaps += 1 }
            SettingsTabPill { icon: "\ue7fd"; label: "Profile"; selected: true; action: () => {} }
            SystemCheckModeCard { label: "Full check"; action: () => {} }
            SelectableOptionCard { id: optionCard; width: 360; title: "Apps on this computer"
                description: "Dictate into programs on this computer"; action: () => {} }
            MicrophoneDeviceRow { id: deviceRow; deviceName: ""; action: () => parent.deviceTaps += 1 }
            MicrophoneDeviceRow { id: phoneRow; deviceName: "Mobile Remote"; isPhone: true; selected: true }
            CommandChipRow { id: chipRow; width: 300; category: "Navigation"
                commands: [{ label: "New line", description: "Insert a new line" },
                           { label: "Next line", description: "Move to the next line" },
                           { label: "New paragraph", description: "Start a new paragraph" },
                           { label: "Go to beginning", description: "Move the cursor to the beginning" }] }
            OrbiskLinkText { id: linkText; width: 400; messageText: "Sign in with <b>your</b> Orbisk account" }
            OrbiskSignUpHint { width: 400 }
        }
    }

    // The controls an assistive technology presses, each counting what its
    // press did.
    Component {
        id: pressableControls
        Column {
            property int presses: 0
            x: 40
            y: 40
            spacing: 8
            AppIconButton { objectName: "iconButton"; icon: "\ue8fd"; semanticLabel: "Help"; action: () => parent.presses += 1 }
            AppTextButton { objectName: "textButton"; label: "View All"; action: () => parent.presses += 1 }
            AccountAvatarButton { objectName: "avatar"; initials: "DK"; action: () => parent.presses += 1 }
            TargetModeOption { objectName: "option"; width: 240; icon: "\ue30a"; title: "Local"
                tapHandler: () => parent.presses += 1 }
            SelectableBox { objectName: "box"; width: 240; height: 36; accessibleName: "pulse"
                action: () => parent.presses += 1 }
            MenuActionRow { objectName: "menuRow"; width: 240; icon: "\ue8b8"; label: "Hotkey Settings"
                action: () => parent.presses += 1 }
            PanelChip { objectName: "chip"; label: "Hotkey: Ctrl + Shift + D"
                menu: Component { Rectangle { width: 100; height: 40 } }
                onPopupOpenChanged: if (popupOpen) parent.presses += 1 }
            AppDropdown { objectName: "dropdown"; width: 320; label: "Microphone model"; items: stage.models(); value: 2
                onMenuEntryChanged: if (menuEntry !== null) parent.presses += 1 }
        }
    }
    Component {
        id: hotkeyChipComponent
        HotkeyChip {}
    }
    Component {
        id: markerComponent
        Item {
            property alias second: secondMarker
            HitRegionMarker { Rectangle { width: 20; height: 20 } }
            HitRegionMarker { id: secondMarker; Rectangle { width: 20; height: 20 } }
        }
    }

    // A hint tile inside a scrolling view, as the macro editor's action
    // tiles sit in the editor's page.
    Component {
        id: scrolledTile
        Flickable {
            property alias tile: tileItem
            x: 40
            y: 40
            width: 400
            height: 300
            contentHeight: 900
            MacroEditorActionTile {
                id: tileItem
                y: 40
                title: "Format Macro"
                description: "Auto-detect and highlight fillable placeholders."
                Rectangle { width: 160; height: 40; color: "#EEF1FE" }
            }
        }
    }
    Component {
        id: longChipRow
        CommandChipRow {
            x: 40
            y: 40
            width: 400
            commands: {
                const out = []
                for (let i = 0; i < 30; ++i)
                    out.push({ label: "Command number " + i, description: "What command " + i + " does" })
                return out
            }
        }
    }
    Component {
        id: pressableButton
        AppSecondaryButton { x: 100; y: 100; width: 200; label: "Retry"; action: () => {} }
    }
    Component {
        id: pressableIconButton
        AppIconButton { x: 100; y: 100; size: "large"; icon: "\ue5cd"; tooltip: "Close"; action: () => {} }
    }
    Component {
        id: pressableAvatar
        AccountAvatarButton { x: 100; y: 100; initials: "DK"; action: () => {} }
    }
    Component {
        id: stepFooter
        PreviousPrimaryButtonRow {
            x: 40
            y: 40
            width: 500
            primaryLabel: "Next"
            primaryAction: () => {}
            previousAction: () => {}
        }
    }

    TestCase {
        name: "SharedControls"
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
        function findText(item, words) {
            if (item.text === words && item.font !== undefined)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findText(item.children[i], words)
                if (found !== null)
                    return found
            }
            return null
        }
        function inStage(item) {
            const p = item.mapToItem(stage, 0, 0)
            return p.x >= 0 && p.y >= 0 && p.x + item.width <= stage.width + 0.5 && p.y + item.height <= stage.height + 0.5
        }
        function save(item, name) {
            grabImage(item).save(fixture.artifactsDir + "/" + name + ".png")
        }

        function test_controls_are_named_and_pressed_as_a_screen_reader_presses_them_data() {
            return [
                { tag: "icon button", name: "iconButton", label: "Help", role: Accessible.Button },
                { tag: "text button", name: "textButton", label: "View All", role: Accessible.Button },
                { tag: "account button", name: "avatar", label: "Account", role: Accessible.Button },
                { tag: "menu option", name: "option", label: "Local", role: Accessible.Button },
                { tag: "selectable box", name: "box", label: "pulse", role: Accessible.Button },
                { tag: "menu row", name: "menuRow", label: "Hotkey Settings", role: Accessible.Button },
                { tag: "panel chip", name: "chip", label: "Hotkey: Ctrl + Shift + D", role: Accessible.Button },
                { tag: "dropdown", name: "dropdown", label: "Microphone model", role: Accessible.ComboBox }
            ]
        }
        function test_controls_are_named_and_pressed_as_a_screen_reader_presses_them(data) {
            const host = createTemporaryObject(pressableControls, stage)
            const control = findNamed(host, data.name)
            compare(accessibility.name(control), data.label)
            compare(accessibility.role(control), data.role)
            verify(accessibility.press(control), "it has a Press action")
            compare(host.presses, 1, "the press did what a click does")
        }

        // The hotkey chip's menu item reads whole in the chip's 170 wide
        // menu: with no spinner or check mark beside it, its title takes the
        // row.
        function test_the_hotkey_menus_item_is_not_cut() {
            const chip = createTemporaryObject(hotkeyChipComponent, stage, {x: 40, y: 300})
            chip.open()
            const popup = findNamed(stage.Window.contentItem, "chipPopup")
            verify(popup !== null, "the menu did not open")
            const title = findNamed(popup, "optionTitle")
            compare(title.text, "Hotkey Settings")
            waitForRendering(popup)
            verify(!title.truncated, "the item reads " + title.width + " of " + title.implicitWidth)
            chip.close()
        }

        function test_a_command_rows_arrows_say_their_row_and_scroll_it_when_pressed() {
            const controls = createTemporaryObject(smallControls, stage)
            const row = controls.chips
            tryVerify(() => row.hasOverflow, 5000)
            const back = findNamed(row, "chipRowBack")
            const forward = findNamed(row, "chipRowForward")
            // Each row's arrows say which row they scroll; each chip is
            // read with what its hover bubble explains.
            compare(accessibility.name(back), "Navigation: Scroll back")
            compare(accessibility.name(forward), "Navigation: Scroll forward")
            const chip = findText(row, "New line")
            verify(chip !== null)
            compare(accessibility.name(chip), "New line")
            compare(accessibility.description(chip), "Insert a new line")
            verify(accessibility.press(forward))
            // Back is pressable once the row has moved by a whole pixel
            // (its arrows follow the rounded offset), not at the first
            // fraction of the scroll.
            tryVerify(() => row.listView.contentX > 0 && row.canScrollBack, 5000, "the row scrolled forward")
            verify(accessibility.press(back))
            tryVerify(() => row.listView.contentX === 0, 5000, "the row scrolled back")
        }

        function test_dropdown_keyboard_and_pointer_paths() {
            const host = createTemporaryObject(dropdownHost, stage)
            const field = host.field
            compare(findNamed(field, "dropdownChosenLabel").text, "Handheld Two")
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(field.isOpen)
            const menu = findNamed(stage.Window.contentItem, "dropdownMenu")
            verify(menu !== null)
            verify(!field.model.opensUpward)
            compare(menu.height, 5 * 40 + 6)
            verify(inStage(menu))
            compare(field.model.highlightedIndex, 1)
            // The theme's roles: the menu's outline and shadow, the chosen
            // row on the accent container.
            verify(Qt.colorEqual(menu.border.color, Styles.outlineVariant))
            verify(findNamed(stage.Window.contentItem, "dropdownMenuShadow").visible)
            const rows = findNamed(menu, "dropdownList")
            tryVerify(() => rows.itemAtIndex(1) !== null, 5000)
            verify(Qt.colorEqual(rows.itemAtIndex(1).color, Styles.primaryContainer))
            // A row's badge sits 8 px after its label, not at the row's end.
            const rowLabel = findNamed(rows.itemAtIndex(1), "dropdownRowLabel")
            const rowBadge = findNamed(rows.itemAtIndex(1), "dropdownRowBadge")
            verify(rowBadge.visible)
            compare(rowLabel.width, rowLabel.implicitWidth)
            compare(rowBadge.x, rowLabel.x + rowLabel.width + 8)
            verify(rowBadge.x + rowBadge.width < rows.itemAtIndex(1).width - 12)
            tryVerify(() => Qt.colorEqual(field.background.border.color, Styles.primary), 5000)
            save(stage, "dropdown_open_down")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            verify(!field.isOpen)
            compare(host.picked, [3])
            verify(field.activeFocus)

            // Picking the chosen option closes without a change.
            field.value = 3
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(host.picked, [3])

            // Tab with the menu open moves on from the field.
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Tab)
            verify(!field.isOpen)
            verify(!field.activeFocus)

            // A press outside closes without returning focus.
            mouseClick(field)
            verify(field.isOpen)
            mouseClick(stage, 1000, 600)
            verify(!field.isOpen)
        }

        function test_dropdown_opens_upward_near_the_bottom_and_disables_when_empty() {
            const host = createTemporaryObject(dropdownHost, stage)
            const field = host.field
            field.y = 640
            field.searchable = true
            mouseClick(field)
            verify(field.isOpen)
            verify(field.model.opensUpward)
            const menu = findNamed(stage.Window.contentItem, "dropdownMenu")
            verify(menu.height <= 320)
            verify(inStage(menu))
            const search = findNamed(stage.Window.contentItem, "dropdownSearch")
            tryVerify(() => search.activeFocus, 5000)
            keyClick(Qt.Key_H)
            keyClick(Qt.Key_Space)
            compare(search.text, "h ")
            keyClick(Qt.Key_Z)
            compare(field.model.filteredItems.length, 0)
            save(stage, "dropdown_open_up")
            field.items = []
            verify(!field.isOpen)
            verify(!field.model.isEnabled)
            tryVerify(() => Qt.colorEqual(field.background.color, Styles.surfaceContainerLow), 5000)
            tryVerify(() => Math.abs(field.background.border.color.a - 0.5) < 0.01, 5000)
            verify(Qt.colorEqual(findNamed(field, "dropdownChosenLabel").color, Styles.onSurfaceVariant))
            mouseClick(field)
            verify(!field.isOpen)
        }

        function test_update_dialog_completes_once() {
            for (const button of ["laterButton", "closeUpdateDialog", "installButton"]) {
                const dialog = createTemporaryObject(dialogComponent, stage)
                const results = []
                dialog.completed.connect(v => results.push(v))
                mouseClick(findNamed(dialog, button))
                mouseClick(findNamed(dialog, button))
                compare(results, [button === "installButton"])
            }
            const dialog = createTemporaryObject(dialogComponent, stage, { version: "2.0.0-beta" })
            compare(findNamed(dialog, "versionChip").children[0].text, "v2.0.0-beta")
            compare(dialog.width, 400)
            verify(inStage(dialog))
            save(dialog, "update_ready_dialog")
        }

        // The card casts a soft shadow 8 px lower that fades out within
        // its blur.
        function test_update_dialog_casts_its_shadow() {
            const backdrop = createTemporaryObject(whiteBackdrop, stage)
            const dialog = createTemporaryObject(dialogComponent, backdrop)
            let image = null
            const below = d => { const p = dialog.mapToItem(stage, dialog.width / 2, dialog.height + d); return image.pixel(p.x, p.y) }
            tryVerify(() => { image = grabImage(stage); return !Qt.colorEqual(below(8), "white") }, 5000,
                      "no shadow under the card")
            verify(below(8).hslLightness < below(8 + 12).hslLightness, "the shadow does not fade")
            verify(Qt.colorEqual(below(8 + 20), "white"), "the shadow reaches past its blur")
        }

        function test_rating_form_negative_with_chips() {
            const form = createTemporaryObject(ratingComponent, stage)
            const submit = findNamed(form, "ratingSubmit")
            verify(!submit.buttonEnabled)
            form.sentiment = "negative"
            const chips = findNamed(form, "ratingChips")
            tryVerify(() => chips.children.length >= 5, 5000)
            const punctuation = findNamed(form, "CategoryChip(Punctuation)")
            verify(punctuation !== null)
            // The chips are laid out in their order before they are clicked.
            tryVerify(() => punctuation.x > 0 || punctuation.y > 0, 5000)
            mouseClick(punctuation)
            verify(submit.buttonEnabled)
            const drafts = []
            form.submitHandler = d => drafts.push(d)
            mouseClick(submit)
            compare(drafts.length, 1)
            compare(drafts[0].categories.length, 0)
            verify(drafts[0].punctuationSelected)
            const comment = form.commentField
            comment.text = "x".repeat(6100)
            compare(comment.text.length, 6000)
            verify(inStage(form))
            save(form, "rating_form_negative")
        }

        function test_tour_card_above_and_below_with_caret() {
            const host = createTemporaryObject(tourComponent, stage)
            const caret = findNamed(host, "tourCaret")
            // topLeft: below the anchor, caret on the card's top edge.
            tryVerify(() => caret.visible, 5000)
            compare(host.card.y, 300 + 40 + 14)
            compare(caret.y, host.card.y - 6)
            verify(caret.x + 6 >= host.card.x + 22 && caret.x + 6 <= host.card.x + host.card.width - 22)
            save(stage, "tour_card_below")
            host.layout.caret = "bottomRight"
            tryCompare(host.card, "y", 300 - 14 - 160)
            compare(caret.y, host.card.y + host.card.height)
            verify(caret.rotation === 180)
            verify(inStage(host.card))
            save(stage, "tour_card_above")
        }

        function test_the_gradient_button_draws_its_fill_and_label() {
            const button = createTemporaryObject(gradientButton, stage)
            save(button, "gradient_button")
            const image = grabImage(button)
            // Beside the label, the fill; the window behind it is white.
            const fill = image.pixel(8, button.height / 2)
            verify(!Qt.colorEqual(fill, "white"), "the fill is not drawn: " + fill)
            verify(Qt.colorEqual(fill, Styles.gradientStops()[0]) || fill.b > fill.r, "not the gradient: " + fill)
        }

        // The bubble shows while the pointer rests on the tile, with a
        // shadow below its panel; a scroll of the view the tile sits in
        // takes it away, also while the pointer stays on the tile.
        function test_a_hint_bubble_goes_when_its_view_scrolls() {
            const view = createTemporaryObject(scrolledTile, stage)
            mouseMove(view.tile, 80, 20)
            tryVerify(() => view.tile.bubble !== null, 5000, "the bubble shows under the resting pointer")
            const panel = findNamed(view.tile.bubble, "hintBubble")
            verify(panel !== null)
            waitForRendering(stage)
            const image = grabImage(stage)
            const below = panel.mapToItem(stage, panel.width / 2, panel.height + 2)
            const far = panel.mapToItem(stage, panel.width / 2, panel.height + 40)
            verify(!Qt.colorEqual(image.pixel(below.x, below.y), image.pixel(far.x, far.y)),
                   "no shadow under the panel")
            view.contentY = 4
            verify(view.tile.bubble === null, "the scroll left the bubble behind")
            mouseMove(stage, 1, 1)
        }

        // An arrow moves the list by 80 % of the whole row's width (the
        // arrows' room included), as far as the list goes.
        function test_a_chip_rows_arrow_steps_by_the_rows_width() {
            const row = createTemporaryObject(longChipRow, stage)
            tryVerify(() => row.hasOverflow, 5000)
            verify(row.listView.width < row.width)
            verify(row.maxExtent > row.width)
            verify(accessibility.press(findNamed(row, "chipRowForward")))
            tryCompare(row.listView, "contentX", 0.8 * row.width)
        }

        // A press draws the pressed highlight over the fill and a ripple
        // from where it went down, both in the theme's primary colour; a
        // button that cannot be pressed draws neither.
        function test_a_text_button_press_draws_its_ink() {
            const button = createTemporaryObject(pressableButton, stage)
            const highlight = findNamed(button, "pressedHighlight")
            const ripple = findNamed(button, "ripple")
            mousePress(button, 20, button.height / 2)
            verify(highlight.visible)
            fuzzyCompare(highlight.color.a, 0.2, 0.01)
            verify(Qt.colorEqual(Qt.rgba(highlight.color.r, highlight.color.g, highlight.color.b, 1), Styles.primary))
            tryVerify(() => ripple.opacity > 0 && ripple.width > 0, 5000, "the ripple spreads")
            fuzzyCompare(ripple.color.a, 0.3, 0.01)
            mouseRelease(button, 20, button.height / 2)
            verify(!highlight.visible)
            tryVerify(() => ripple.opacity === 0, 5000, "the ripple fades")

            button.buttonEnabled = false
            mousePress(button, 20, button.height / 2)
            verify(!highlight.visible)
            wait(50)
            compare(ripple.opacity, 0)
            mouseRelease(button, 20, button.height / 2)
        }

        // The icon button's own ink: its pale highlight and ripple, none on
        // a button that cannot be pressed.
        function test_an_icon_button_press_draws_its_ink_data() {
            return [{ tag: "icon button", component: pressableIconButton },
                    { tag: "account avatar", component: pressableAvatar }]
        }

        function test_an_icon_button_press_draws_its_ink(data) {
            const button = createTemporaryObject(data.component, stage)
            const highlight = findNamed(button, "pressedHighlight")
            const ripple = findNamed(button, "ripple")
            mousePress(button, 12, 12)
            verify(highlight.visible)
            verify(Qt.colorEqual(highlight.color, Qt.rgba(0xCF / 255, 0xD6 / 255, 0xFC / 255, 0.2)))
            tryVerify(() => ripple.opacity > 0 && ripple.width > 0, 5000, "the ripple spreads")
            verify(Qt.colorEqual(ripple.color, Qt.rgba(0xA0 / 255, 0xAD / 255, 0xF8 / 255, 0.3)))
            mouseRelease(button, 12, 12)
            verify(!highlight.visible)
            tryVerify(() => ripple.opacity === 0, 5000, "the ripple fades")
            if (data.tag !== "icon button")
                return

            button.buttonEnabled = false
            mousePress(button, 12, 12)
            verify(!highlight.visible)
            wait(50)
            compare(ripple.opacity, 0)
            mouseRelease(button, 12, 12)
        }

        // A tour step's foot: "Previous" as a text button in the secondary
        // text colour with nothing drawn round it at rest, and the large
        // gradient button beside it.
        function test_a_step_footer_has_a_text_previous_and_the_gradient_button() {
            const footer = createTemporaryObject(stepFooter, stage)
            const previous = findNamed(footer, "previousButton")
            const primary = findNamed(footer, "primaryButton")
            compare(previous.label, "Previous")
            compare(previous.height, 48)
            verify(Qt.colorEqual(findNamed(previous, "label").color, Styles.secondaryText))
            compare(primary.variant, "AppButton")
            compare(primary.size, "large")
            waitForRendering(stage)
            const image = grabImage(stage)
            const at = (item, x, y) => { const p = item.mapToItem(stage, x, y); return image.pixel(p.x, p.y) }
            verify(Qt.colorEqual(at(previous, 1, previous.height / 2), at(previous, 1, -4)),
                   "an outline round Previous")
            verify(!Qt.colorEqual(at(primary, 4, primary.height / 2), at(primary, primary.width - 4, primary.height / 2)),
                   "the primary button's fill is flat")
            save(footer, "step_footer")
        }

        function test_level_meter_render() {
            const meter = createTemporaryObject(meterComponent, stage)
            save(meter, "level_meter")
            const image = grabImage(meter)
            compare(image.pixel(12, 20), Qt.rgba(1, 1, 1, 1))
        }

        // The selectable pills and cards leave a press's ink and, under
        // the pointer, a translucent tint over their own surface; the side
        // entry's hover and selection are the scheme's primary container,
        // with no tint of their own.
        function test_selectable_boxes_ink_and_hover() {
            const c = createTemporaryObject(selectableBoxes, stage)
            for (const box of [c.pill, c.mode, c.option]) {
                const tint = findNamed(box, "hoverTint")
                const surface = box.background.color
                mouseMove(box, 10, 10)
                tryVerify(() => tint.visible, 5000, box.accessibleName + " shows no hover tint")
                verify(tint.color.a > 0 && tint.color.a < 0.2, box.accessibleName)
                verify(Qt.colorEqual(box.background.color, surface), box.accessibleName + " fills over")
                const ripple = findNamed(box, "ripple")
                mousePress(box, 10, 10)
                tryVerify(() => ripple.opacity > 0 && ripple.width > 0, 5000, box.accessibleName + " left no ink")
                mouseRelease(box, 10, 10)
                mouseMove(c, 0, c.height - 1)
                tryVerify(() => !tint.visible, 5000)
            }
            mouseMove(c.nav, 10, 10)
            tryVerify(() => c.nav.highlighted, 5000)
            verify(!findNamed(c.nav, "hoverTint").visible)
            verify(Qt.colorEqual(findNamed(c.nav, "navHighlight").color, "#E7EAFD"))
            const navRipple = findNamed(c.nav, "ripple")
            mousePress(c.nav, 10, 10)
            tryVerify(() => navRipple.opacity > 0, 5000, "the side entry left no ink")
            mouseRelease(c.nav, 10, 10)
        }

        // A chosen pill, card, thumb or microphone row is drawn on the
        // scheme's accent container, its text in the container's own
        // colour.
        function test_chosen_boxes_use_the_schemes_accent_container() {
            const c = createTemporaryObject(selectedBoxes, stage)
            const fills = [["pill", c.pill.background], ["mode card", c.mode.background],
                           ["option card", c.option.background], ["thumb", findNamed(c.thumb, "thumbFill")],
                           ["microphone row", c.device.background]]
            for (const [name, fill] of fills)
                tryVerify(() => Qt.colorEqual(fill.color, Styles.primaryContainer), 5000,
                          name + " is drawn in " + fill.color)
            compare(Styles.primaryContainer, Qt.color("#E7EAFD"))
            for (const box of [c.pill, c.mode]) {
                const texts = []
                collectTexts(box.contentItem, texts)
                verify(texts.length > 0)
                for (const t of texts)
                    verify(Qt.colorEqual(t.color, Styles.onPrimaryContainer), box.accessibleName + ": " + t.color)
            }
            const description = findNamed(c.option, "optionDescription")
            fuzzyCompare(description.color.a, 0.85, 0.01)
            verify(Qt.colorEqual(Qt.rgba(description.color.r, description.color.g, description.color.b, 1),
                                 Styles.onPrimaryContainer))
        }
        function collectTexts(item, out) {
            if (item.text !== undefined && item.color !== undefined && item.font !== undefined)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                collectTexts(item.children[i], out)
        }

        function test_small_controls_keys_states_and_layout() {
            const c = createTemporaryObject(smallControls, stage)
            c.nav.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_A)
            compare(c.navTaps, 2)
            compare(c.nav.height, 46)

            compare(c.device.shownName, "Unknown Device")
            c.device.switching = true
            mouseClick(c.device)
            compare(c.deviceTaps, 0)
            c.device.switching = false
            mouseClick(c.device)
            compare(c.deviceTaps, 1)
            c.device.disabled = true
            compare(c.device.focusPolicy, Qt.NoFocus)
            compare(findNamed(c.phone, "phoneState").text, "Connected")
            c.phone.phoneStreaming = true
            compare(findNamed(c.phone, "phoneState").text, "Streaming")
            // In the theme's success colour.
            verify(Qt.colorEqual(findNamed(c.phone, "phoneState").color, "#479E4C"))

            const icon = findNamed(c.option, "optionIcon")
            compare(icon.text, "\ue836")
            c.option.selected = true
            compare(icon.text, "\ue837")

            tryVerify(() => c.chips.hasOverflow, 5000)
            verify(findNamed(c.chips, "chipRowBack").visible)
            verify(!findNamed(c.chips, "chipRowBack").buttonEnabled)
            verify(findNamed(c.chips, "chipRowForward").buttonEnabled)

            verify(c.link.text.indexOf("&lt;b&gt;your&lt;/b&gt;") >= 0)
            verify(c.link.text.indexOf(">Orbisk</a>") >= 0)
            verify(inStage(c))
            save(c, "small_controls")
        }

        function test_hit_region_markers_register_while_shown() {
            const before = HitRegions.count
            const markers = createTemporaryObject(markerComponent, stage)
            compare(HitRegions.count, before + 2)
            markers.second.destroy()
            tryCompare(HitRegions, "count", before + 1, 5000)
            markers.destroy()
            tryCompare(HitRegions, "count", before, 5000)
        }

        function test_voice_command_sheet_filters_as_typed() {
            const sheet = createTemporaryObject(sheetComponent, stage)
            compare(sheet.model.sections.length, 5)
            sheet.searchField.forceActiveFocus()
            keyClick(Qt.Key_I)
            keyClick(Qt.Key_T)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_M)
            compare(sheet.model.query, "item")
            compare(sheet.model.sections.length, 1)
            verify(findNamed(sheet, "section_formatting") !== null)
            verify(findNamed(sheet, "section_navigation") === null)
            keyClick(Qt.Key_Z)
            verify(findNamed(sheet, "voiceCommandsNoResults").visible)
            compare(findNamed(sheet, "voiceCommandsNoResults").text, "No commands match \"itemz\".")
            save(sheet, "voice_commands_no_results")
        }

        // Every tooltip of the module is the one style: a dark bubble with
        // white text below its control, once the pointer rested 400 ms on
        // it, kept 2 s.
        function test_a_tooltip_is_the_apps_dark_bubble_below_its_control() {
            const button = createTemporaryObject(tipComponent, stage)
            const tip = findChild(button, "appToolTip")
            verify(tip !== null, "the button's tooltip is the app's")
            compare(tip.delay, 400)
            compare(tip.timeout, 2000)
            compare(tip.text, "Close")
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => tip.opened, 5000, "the tooltip shows under the resting pointer")
            const at = tip.contentItem.mapToItem(button, 0, 0)
            verify(at.y >= button.height, "the bubble is below the control")
            verify(Qt.colorEqual(tip.contentItem.color, "#FFFFFF"))
            verify(tip.background.color.hslLightness < 0.3, "the bubble is dark")
            tryVerify(() => !tip.visible, 5000, "the tooltip goes after its 2 s")
            mouseMove(stage, 1, 1)
        }

        // The sheet's search hint, and each section as a table of its
        // commands under "Command" | "What it does" with its count on the
        // right: "scratch" leaves one editing command and two of the macros.
        function test_voice_command_sheet_sections_are_counted_tables() {
            const sheet = createTemporaryObject(sheetComponent, stage)
            compare(sheet.searchField.placeholderText, "Search voice commands")
            sheet.model.query = "scratch"
            const editing = findNamed(sheet, "section_editing")
            const macros = findNamed(sheet, "section_macros")
            verify(editing !== null && macros !== null)
            compare(sheet.model.sections.length, 2)
            compare(findNamed(editing, "sectionCount").text, "1 Command")
            compare(findNamed(macros, "sectionCount").text, "2 Commands")
            const header = findNamed(macros, "tableHeader")
            compare(header.children[0].text, "Command")
            compare(header.children[1].text, "What it does")
            save(sheet, "voice_commands_scratch")
        }
    }
}
