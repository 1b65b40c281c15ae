import QtQuick
import QtTest
import Ovelin.App

// The assistant panel over a stand-in of its model: each view rendered at
// 438 x 500 (kept in the artifacts folder); the composer's Enter, its busy
// flag and Shift+Enter; the chips; a streaming, a finished and a failed
// reply with their rows; a link chip; the marks and the feedback dialog;
// the chat menu's Delete Chat and its confirmation; the history's rows and
// empty states.
Item {
    id: stage
    width: 520
    height: 560

    QtObject {
        id: standIn

        property string view: "newChat"
        property bool hasActiveChat: false
        property string activeChatId: ""
        property string messagesState: "none"
        property var messages: []
        property bool canSend: true
        property bool isGenerating: false
        property string chatsState: "list"
        property var chats: []
        property string searchQuery: ""
        property bool searchActive: false
        property var feedbackReasons: ["Medically incorrect or unsafe", "Missing information",
                                       "Not specific to my specialty", "Poorly written response",
                                       "Not relevant to my question", "Other"]
        property var calls: []
        property bool dialogAccepts: true
        signal sendEnded()
        signal quickFeedbackEnded(string messageId, bool ok, bool helpful)
        signal dialogFeedbackEnded(string messageId, bool ok)

        function record(call) { calls = calls.concat([call]) }
        function maySend(text, sending) { return text.trim() !== "" && canSend && !sending }
        function send(text) { record("send:" + text) }
        function startNewChat() { record("newChat"); view = "newChat" }
        function toggleHistory() { record("history"); view = view === "history" ? "newChat" : "history" }
        function selectChat(id) { record("select:" + id) }
        function deleteChat(id) { record("delete:" + id) }
        function regenerate(id) { record("regenerate:" + id) }
        function retryFetch() { record("retry") }
        function copyReply(id) { record("copy:" + id) }
        function openLink(href) { record("link:" + href) }
        function quickFeedbackStep(mark, helpful) {
            if (mark === (helpful ? 1 : 0)) return helpful ? "nothing" : "openDialog"
            return "submit"
        }
        function submitQuickFeedback(id, helpful) { record("mark:" + id + ":" + helpful) }
        function submitDialogFeedback(id, reason, comment) {
            record("dialog:" + id + ":" + reason + ":" + comment)
            return reason !== "" && dialogAccepts
        }
        function storedMark(id) { return -1 }
        function reset() {
            view = "newChat"; hasActiveChat = false; activeChatId = ""; messagesState = "none"; messages = []
            canSend = true; isGenerating = false; chatsState = "list"; chats = []; searchActive = false; calls = []
        }
    }

    function reply(id, extra) {
        const base = {id: id, fromUser: false, text: "Five mg", copyText: "Five mg", streaming: false, failed: false,
                      showsActions: true, offersRegenerate: true, helpful: -1, feedbackReason: "", feedbackComment: "",
                      toolSteps: [],
                      blocks: [{kind: "paragraph", level: 0, indent: 0, bullet: "",
                                inlines: [{kind: "text", text: "Five mg, see ", href: ""},
                                          {kind: "link", text: "the guide", href: "https://help.example.org/a"}]}]}
        for (const key in extra) base[key] = extra[key]
        return base
    }
    function user(id, text) {
        return {id: id, fromUser: true, text: text, blocks: [], showsActions: false, toolSteps: [], helpful: -1}
    }

    TestCase {
        name: "AssistantPanel"
        when: windowShown

        Component {
            id: panelComponent
            AssistantPanel { model: standIn }
        }

        function findNamed(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null) return found
            }
            return null
        }
        function findAll(item, name, out) {
            if (item.objectName === name && item.visible) out.push(item)
            for (let i = 0; i < item.children.length; ++i) findAll(item.children[i], name, out)
            return out
        }
        function texts(item, out) {
            if (item.text !== undefined && item.visible && typeof item.text === "string" && item.text !== "")
                out.push(item.text)
            for (let i = 0; i < item.children.length; ++i) texts(item.children[i], out)
            return out
        }
        function keep(panel, name) {
            waitForRendering(panel)
            grabImage(panel).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function init() { standIn.reset() }

        function test_new_chat_view_and_its_chips() {
            const panel = createTemporaryObject(panelComponent, stage)
            compare(panel.width, 438)
            compare(panel.height, 500)
            const chips = findAll(panel, "assistantSuggestion", [])
            compare(chips.length, 3)
            verify(texts(panel, []).indexOf("Ovelin Assistant") >= 0)
            keep(panel, "assistant_new_chat")
            mouseClick(chips[1])
            compare(standIn.calls, ["send:Teach me how to use the product."])
            // A screen reader's Press on a chip asks it as a click does.
            const chipArea = chips[2].children[chips[2].children.length - 1]
            compare(accessibility.role(chipArea), Accessible.Button)
            compare(accessibility.name(chipArea), chips[2].modelData)
            verify(accessibility.press(chipArea), "it has a Press action")
            compare(standIn.calls, ["send:Teach me how to use the product.", "send:" + chips[2].modelData])
            standIn.calls = standIn.calls.slice(0, 1)
            // While a reply streams anywhere the chips send nothing.
            standIn.isGenerating = true
            mouseClick(chips[0])
            compare(standIn.calls.length, 1)
        }

        function test_composer_enter_busy_flag_and_shift_enter() {
            const panel = createTemporaryObject(panelComponent, stage)
            const composer = findNamed(panel, "assistantComposer")
            const field = findNamed(composer, "assistantComposerField")
            tryVerify(() => field.activeFocus)
            // Named by its hint, its only label.
            compare(accessibility.name(field), "Ask a question")
            // Focused, the frame is the gradient border's; else a plain one.
            const focusBorder = findNamed(composer, "assistantComposerFocusBorder")
            verify(focusBorder.visible)
            compare(composer.border.width, 0)
            keep(panel, "assistant_composer_focused")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(standIn.calls, [])
            compare(field.text, "  ")
            field.text = "Hello"
            keyClick(Qt.Key_Return)
            compare(standIn.calls, ["send:Hello"])
            compare(field.text, "")
            // The first send is still in flight: a second Enter sends nothing.
            field.text = "Again"
            keyClick(Qt.Key_Return)
            compare(standIn.calls.length, 1)
            standIn.sendEnded()
            keyClick(Qt.Key_Return)
            compare(standIn.calls, ["send:Hello", "send:Again"])
            // Shift+Enter breaks the line at the selection's base (where it
            // began), keeps every letter and leaves the caret after the break.
            field.text = "abcd"
            field.select(1, 3)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(field.text, "a\nbcd")
            compare(field.selectedText, "")
            compare(field.cursorPosition, 2)
            field.text = "abcd"
            field.select(3, 1)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(field.text, "abc\nd")
            compare(field.cursorPosition, 4)
            // Enter with Ctrl is neither binding.
            field.text = "x"
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            compare(standIn.calls.length, 2)
            // The keypad's Enter is no binding either: it types a line break.
            field.text = "x"
            field.cursorPosition = 1
            keyClick(Qt.Key_Enter, Qt.KeypadModifier)
            compare(standIn.calls.length, 2)
            compare(field.text, "x\n")
            standIn.isGenerating = true
            tryCompare(field, "placeholderText", "Assistant is typing...")
            verify(!field.enabled)
            tryVerify(() => !focusBorder.visible)
            compare(composer.border.width, 1)
        }

        // While a reply is written the field is off: the keyboard it had
        // waits in the composer, named by the hint, and goes back into the
        // field once the reply is done; a composer shown meanwhile (the
        // chat's view after the first question) waits the same way.
        function test_the_keyboard_waits_in_the_composer_while_a_reply_is_written() {
            const panel = createTemporaryObject(panelComponent, stage)
            let composer = findNamed(panel, "assistantComposer")
            let field = findNamed(composer, "assistantComposerField")
            tryVerify(() => field.activeFocus)
            standIn.isGenerating = true
            const busy = findNamed(composer, "assistantComposerBusy")
            tryVerify(() => busy.activeFocus, 5000, "the keyboard stayed in the composer")
            compare(accessibility.name(busy), "Assistant is typing...")
            standIn.isGenerating = false
            tryVerify(() => field.activeFocus, 5000, "the keyboard went back into the field")

            standIn.isGenerating = true
            standIn.hasActiveChat = true
            standIn.activeChatId = "c1"
            standIn.messagesState = "list"
            standIn.messages = [user("m1", "What dose?")]
            standIn.view = "activeChat"
            tryVerify(() => findNamed(panel, "assistantChatView") !== null)
            composer = findNamed(findNamed(panel, "assistantChatView"), "assistantComposer")
            field = findNamed(composer, "assistantComposerField")
            tryVerify(() => findNamed(composer, "assistantComposerBusy").activeFocus, 5000)
            standIn.isGenerating = false
            tryVerify(() => field.activeFocus, 5000)
        }

        function test_replies_streaming_finished_and_failed() {
            standIn.view = "activeChat"
            standIn.hasActiveChat = true
            standIn.activeChatId = "7"
            standIn.messagesState = "list"
            standIn.isGenerating = true
            standIn.messages = [user("1", "What dose?"), reply("2", {}),
                                reply("3", {text: "Part", streaming: true, showsActions: false,
                                            blocks: [{kind: "paragraph", level: 0, indent: 0, bullet: "",
                                                      inlines: [{kind: "text", text: "Part", href: ""}]}]})]
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => findAll(panel, "assistantReplyBubble", []).length === 2)
            keep(panel, "assistant_streaming")
            // The finished reply's actions are off while another streams.
            const actions = findAll(panel, "assistantReplyActions", [])
            compare(actions.length, 1)
            verify(!findNamed(actions[0], "assistantCopy").buttonEnabled)
            verify(!findNamed(actions[0], "assistantRegenerate").buttonEnabled)

            standIn.isGenerating = false
            standIn.messages = [user("1", "What dose?"), reply("2", {}),
                                reply("3", {failed: true, offersRegenerate: false,
                                            toolSteps: [{text: "Searched the guide", status: "done"},
                                                        {text: "Read dosing", status: "error"}]})]
            tryVerify(() => findAll(panel, "assistantReplyActions", []).length === 2)
            verify(findAll(panel, "assistantFailedReply", []).length === 1)
            verify(texts(panel, []).indexOf("Failed to generate response.") >= 0)
            verify(texts(panel, []).indexOf("Searched the guide") >= 0)
            keep(panel, "assistant_failed_reply")
            const rows = findAll(panel, "assistantReplyActions", [])
            verify(!findNamed(rows[1], "assistantRegenerate").buttonEnabled)
            mouseClick(findNamed(rows[0], "assistantCopy"))
            mouseClick(findNamed(rows[0], "assistantRegenerate"))
            mouseClick(findAll(panel, "assistantLinkChip", [])[0])
            compare(standIn.calls, ["copy:2", "regenerate:2", "link:https://help.example.org/a"])
        }

        Component {
            id: bubbleComponent
            AssistantReplyBubble { width: 438; model: standIn }
        }

        // A press marks the reply at once; once the reply's stored feedback
        // changes, the mark is the stored one again.
        function test_a_mark_follows_the_stored_feedback_once_it_changes() {
            const bubble = createTemporaryObject(bubbleComponent, stage, { message: reply("2", {}) })
            compare(bubble.mark, -1)
            mouseClick(findNamed(bubble, "assistantHelpful"))
            compare(standIn.calls, ["mark:2:true"])
            compare(bubble.mark, 1)
            bubble.message = reply("2", {helpful: 1})
            compare(bubble.mark, 1)
            bubble.message = reply("2", {helpful: 0})
            compare(bubble.mark, 0)
            bubble.message = reply("2", {helpful: -1})
            compare(bubble.mark, -1)
        }

        // A screen reader reads the question and the reply: each a static
        // text of its words (the reply's without its markup), the reply's
        // link a link pressed as a click opens it.
        function test_the_question_and_the_reply_are_read_by_a_screen_reader() {
            standIn.view = "activeChat"
            standIn.hasActiveChat = true
            standIn.activeChatId = "7"
            standIn.messagesState = "list"
            standIn.isGenerating = false
            standIn.calls = []
            standIn.messages = [user("1", "What dose?"), reply("2", {})]
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => findAll(panel, "assistantReplyBubble", []).length === 1)
            const question = findAll(panel, "assistantUserText", [])[0]
            compare(accessibility.role(question), Accessible.StaticText)
            compare(accessibility.name(question), "What dose?")
            compare(accessibility.text(question), "What dose?")
            const words = findAll(panel, "assistantMarkdownText", [])[0]
            compare(accessibility.role(words), Accessible.StaticText)
            compare(accessibility.text(words), "Five mg, see ")
            const link = findAll(panel, "assistantLinkChip", [])[0]
            compare(accessibility.role(link), Accessible.Link)
            compare(accessibility.name(link), "the guide")
            verify(accessibility.press(link), "the link has a Press action")
            compare(standIn.calls, ["link:https://help.example.org/a"])
        }

        // By the keyboard: Tab from the composer's field goes on to Send
        // (no tab typed), Ctrl+Tab leaves it too and Shift+Tab comes back;
        // a reply, once written, is told in its words.
        function test_the_composer_is_left_by_tab_and_a_finished_reply_is_told() {
            standIn.view = "activeChat"
            standIn.hasActiveChat = true
            standIn.activeChatId = "7"
            standIn.messagesState = "list"
            standIn.messages = [user("1", "What dose?")]
            const panel = createTemporaryObject(panelComponent, stage)
            const view = findNamed(panel, "assistantChatView")
            tryVerify(() => view !== null)
            const composer = findNamed(view, "assistantComposer")
            const field = findNamed(composer, "assistantComposerField")
            const send = findNamed(composer, "assistantSendButton")
            tryVerify(() => field.activeFocus)
            keyClick("h")
            keyClick(Qt.Key_Tab)
            compare(field.text, "h")
            verify(send.activeFocus, "Tab did not reach Send")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(field.activeFocus, "Shift+Tab did not come back to the field")
            keyClick(Qt.Key_Tab, Qt.ControlModifier)
            compare(field.text, "h")
            verify(!field.activeFocus, "Ctrl+Tab did not leave the field")
            field.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            compare(standIn.calls, ["send:h"])

            const told = findNamed(view, "assistantReplyAnnouncer")
            compare(accessibility.role(told), Accessible.Notification)
            accessibility.listen(told)
            standIn.isGenerating = true
            standIn.messages = [user("1", "What dose?"), reply("2", {streaming: true})]
            standIn.messages = [user("1", "What dose?"), reply("2", {})]
            standIn.isGenerating = false
            tryCompare(told, "said", "Five mg, see the guide")
            compare(accessibility.heard(), ["Five mg, see the guide"])
        }

        function test_marks_and_the_feedback_dialog() {
            standIn.view = "activeChat"
            standIn.hasActiveChat = true
            standIn.messagesState = "list"
            standIn.messages = [user("1", "What dose?"), reply("2", {})]
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => findAll(panel, "assistantReplyActions", []).length === 1)
            const row = findAll(panel, "assistantReplyActions", [])[0]
            mouseClick(findNamed(row, "assistantNotHelpful"))
            compare(standIn.calls, ["mark:2:false"])
            verify(!findNamed(row, "assistantHelpful").buttonEnabled)
            standIn.quickFeedbackEnded("2", true, false)
            const dialog = panel.feedbackDialog
            tryVerify(() => dialog.opened)
            compare(findNamed(dialog.contentItem, "assistantFeedbackTitle").text, "Assistant Feedback")
            // The comment is named by its label; the hint describes it.
            compare(accessibility.name(findNamed(dialog.contentItem, "assistantFeedbackComment")),
                    "Additional feedback (optional)")
            keep(panel, "assistant_feedback_dialog")
            mouseClick(findNamed(dialog.contentItem, "assistantFeedbackSubmit"))
            compare(standIn.calls[1], "dialog:2::")
            verify(dialog.visible)
            dialog.reason = "Missing information"
            findNamed(dialog.contentItem, "assistantFeedbackComment").text = "no renal dosing"
            mouseClick(findNamed(dialog.contentItem, "assistantFeedbackSubmit"))
            compare(standIn.calls[2], "dialog:2:Missing information:no renal dosing")
            verify(!findNamed(dialog.contentItem, "assistantFeedbackSubmit").buttonEnabled)
            standIn.dialogFeedbackEnded("2", false)
            verify(dialog.visible)
            mouseClick(findNamed(dialog.contentItem, "assistantFeedbackSubmit"))
            standIn.dialogFeedbackEnded("2", true)
            tryVerify(() => !dialog.visible)
        }

        // On a short window the dialog keeps within it with its button on
        // screen, its middle part scrolls, the focused comment is scrolled
        // into view, and the comment grows to four lines, then scrolls.
        function test_the_feedback_dialog_on_a_short_window() {
            stage.height = 330
            standIn.view = "activeChat"
            standIn.hasActiveChat = true
            standIn.messagesState = "list"
            standIn.messages = [user("1", "What dose?"), reply("2", {})]
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => findAll(panel, "assistantReplyActions", []).length === 1)
            panel.feedbackDialog.openFor("2", "", "", false)
            const dialog = panel.feedbackDialog
            tryVerify(() => dialog.opened)
            const middle = findNamed(dialog.contentItem, "assistantFeedbackMiddle")
            tryVerify(() => middle.contentHeight > middle.height, 5000, "nothing to scroll")
            verify(dialog.height <= stage.height, "the dialog is taller than the window")
            const submit = findNamed(dialog.contentItem, "assistantFeedbackSubmit")
            const bottom = submit.mapToItem(null, 0, submit.height).y
            verify(bottom <= stage.height, "Submit is off the window: " + bottom)
            compare(middle.contentY, 0)
            const comment = findNamed(dialog.contentItem, "assistantFeedbackComment")
            comment.forceActiveFocus()
            tryVerify(() => Math.abs(middle.contentY - (middle.contentHeight - middle.height)) < 1, 5000,
                      "the comment was not scrolled into view")
            const box = findNamed(dialog.contentItem, "assistantFeedbackCommentBox")
            const oneLine = box.height
            comment.text = "one\ntwo"
            verify(box.height > oneLine, "the comment does not grow")
            comment.text = "1\n2\n3\n4\n5\n6\n7\n8"
            compare(box.height, dialog.commentFourLines)
            verify(comment.implicitHeight > box.height)
            dialog.close()
            stage.height = 560
        }

        function test_the_chat_menu_and_its_delete_confirmation() {
            const panel = createTemporaryObject(panelComponent, stage)
            const title = findNamed(panel, "assistantTitleMenu")
            mouseClick(title)
            const menu = panel.chatMenu
            tryVerify(() => menu.opened)
            verify(!findNamed(menu.contentItem, "assistantMenuDeleteChat").visible)
            mouseClick(findNamed(menu.contentItem, "assistantMenuNewChat"))
            compare(standIn.calls, ["newChat"])
            tryVerify(() => !menu.visible)

            standIn.hasActiveChat = true
            standIn.activeChatId = "7"
            mouseClick(title)
            tryVerify(() => menu.opened)
            verify(findNamed(menu.contentItem, "assistantMenuDeleteChat").visible)
            mouseClick(findNamed(menu.contentItem, "assistantMenuDeleteChat"))
            const confirm = panel.deleteDialog
            tryVerify(() => confirm.opened)
            keep(panel, "assistant_delete_confirmation")
            // Two small buttons.
            compare(findNamed(confirm.footer, "assistantDeleteCancel").size, "small")
            compare(findNamed(confirm.footer, "assistantDeleteConfirm").size, "small")
            mouseClick(findNamed(confirm.footer, "assistantDeleteCancel"))
            tryVerify(() => !confirm.visible)
            compare(standIn.calls, ["newChat"])
            panel.askDelete("7")
            tryVerify(() => confirm.opened)
            mouseClick(findNamed(confirm.footer, "assistantDeleteConfirm"))
            compare(standIn.calls, ["newChat", "delete:7"])
        }

        // The title opens the chat menu by its Press and by Enter once Tab
        // reaches it, and tells whether the menu is open; the open menu has
        // the keyboard, its rows act on Enter.
        function test_the_title_opens_the_chat_menu_for_a_screen_reader_and_the_keyboard() {
            const panel = createTemporaryObject(panelComponent, stage)
            // The composer first takes the keyboard it is given on showing.
            tryVerify(() => findNamed(panel, "assistantComposerField").activeFocus)
            const area = findNamed(panel, "assistantTitleMenuArea")
            compare(accessibility.role(area), Accessible.Button)
            compare(accessibility.name(area), "Assistant")
            verify(accessibility.states(area).indexOf("expandable") >= 0)
            verify(accessibility.states(area).indexOf("expanded") < 0)
            verify(accessibility.press(area), "it has a Press action")
            tryVerify(() => panel.chatMenu.opened)
            verify(accessibility.states(area).indexOf("expanded") >= 0, "the open menu is told")
            verify(accessibility.press(area))
            tryVerify(() => !panel.chatMenu.visible)

            verify(area.activeFocusOnTab)
            area.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => panel.chatMenu.opened)
            const newChat = findNamed(panel.chatMenu.contentItem, "assistantMenuNewChat")
            tryVerify(() => newChat.activeFocus, 5000, "the open menu has the keyboard on its first row")
            keyClick(Qt.Key_Return)
            compare(standIn.calls, ["newChat"])
            tryVerify(() => !panel.chatMenu.visible)
        }

        // The history for a screen reader and the keyboard: the search
        // named, a row opened by its Press, the active one selected, and a
        // row's delete button, named by its chat, reached by Tab from its
        // row and kept while it has the keyboard.
        function test_history_rows_by_the_keyboard_and_a_screen_reader() {
            standIn.view = "history"
            standIn.chats = [{id: "7", title: "Renal dosing", timeLabel: "5m ago", active: true},
                             {id: "8", title: "Otitis media", timeLabel: "2h ago", active: false}]
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => findAll(panel, "assistantHistoryRow", []).length === 2)
            compare(accessibility.name(findNamed(panel, "assistantHistorySearch")), "Search conversations...")
            const rows = findAll(panel, "assistantHistoryRow", [])
            compare(accessibility.name(rows[1]), "Otitis media")
            verify(accessibility.states(rows[0]).indexOf("selected") >= 0)
            verify(accessibility.states(rows[1]).indexOf("selected") < 0)
            verify(accessibility.press(rows[1]))
            compare(standIn.calls, ["select:8"])

            rows[1].forceActiveFocus(Qt.TabFocusReason)
            const remove = findNamed(rows[1], "assistantHistoryDelete")
            compare(accessibility.name(remove), "Delete Otitis media")
            keyClick(Qt.Key_Tab)
            tryVerify(() => remove.activeFocus, 5000, "Tab reached the row's delete button")
            tryVerify(() => remove.opacity === 1 && remove.enabled, 5000, "the delete button stayed with the keyboard on it")
            keyClick(Qt.Key_Return)
            tryVerify(() => panel.deleteDialog.opened, 5000, "Enter on the delete button asks")
        }

        function test_history_rows_and_empty_states() {
            standIn.view = "history"
            standIn.chats = [{id: "7", title: "Renal dosing", timeLabel: "5m ago", active: true},
                             {id: "8", title: "Otitis media", timeLabel: "2h ago", active: false}]
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => findAll(panel, "assistantHistoryRow", []).length === 2)
            verify(texts(panel, []).indexOf("5m ago") >= 0)
            // The list keeps 4 px above its first row and below its last.
            const list = findNamed(panel, "assistantHistoryList")
            const rowsNow = findAll(panel, "assistantHistoryRow", [])
            compare(rowsNow[0].mapToItem(list, 0, 0).y, 4)
            compare(list.contentHeight + list.topMargin + list.bottomMargin,
                    rowsNow[0].height + rowsNow[1].height + 8)
            keep(panel, "assistant_history")
            mouseClick(findAll(panel, "assistantHistoryRow", [])[1])
            compare(standIn.calls, ["select:8"])
            standIn.chats = []
            standIn.searchActive = true
            tryVerify(() => texts(panel, []).indexOf("No results found") >= 0)
            standIn.searchActive = false
            tryVerify(() => texts(panel, []).indexOf("No conversations yet") >= 0)
            mouseClick(findNamed(panel, "assistantChatHistoryButton"))
            compare(standIn.view, "newChat")
        }

        // A chat whose messages could not be loaded shows the failure with
        // "Retry" and no composer; a chat list that could not be loaded
        // says so in the history.
        function test_failed_loads() {
            standIn.view = "activeChat"
            standIn.hasActiveChat = true
            standIn.activeChatId = "7"
            standIn.messagesState = "failed"
            const panel = createTemporaryObject(panelComponent, stage)
            tryVerify(() => texts(panel, []).indexOf("Failed to load messages") >= 0)
            compare(findAll(panel, "assistantComposer", []).length, 0)
            keep(panel, "assistant_messages_failed")
            mouseClick(findNamed(panel, "assistantMessagesRetry"))
            compare(standIn.calls, ["retry"])
            standIn.messagesState = "loading"
            tryVerify(() => texts(panel, []).indexOf("Failed to load messages") < 0)

            standIn.view = "history"
            standIn.chatsState = "failed"
            tryVerify(() => texts(panel, []).indexOf("Failed to load history") >= 0)
            verify(texts(panel, []).indexOf("No conversations yet") < 0)
            keep(panel, "assistant_history_failed")
        }
    }
}
