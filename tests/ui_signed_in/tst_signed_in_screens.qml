import QtQuick
import QtTest
import Veln
import VelnTest

// Edge cases of the signed-in screens against the real providers (a user signed in on the
// development backend, the fake VPN facility). The objects under test live in a visible root.
Item {
    id: root
    width: 390
    height: 844

    Component { id: mainScreen; MainScreen { anchors.fill: parent } }
    Component { id: connectionButton; ConnectionButton { width: 358 } }
    Component { id: indicator; AvailabilityIndicator { width: 24; height: 24 } }
    Component { id: languages; ChooseLanguageScreen { anchors.fill: parent } }
    Component { id: logoutDialog; LogoutDialog { } }
    Component { id: serverList; ServerListScreen { anchors.fill: parent } }
    Component { id: routerView; RouterView { anchors.fill: parent } }
    Component { id: otherWindow; Window { width: 100; height: 100; visible: true } }
    Component { id: timerWindow; Window { width: 390; height: 200; property alias timer: timer; ConnectionTimer { id: timer } } }

    SignalSpy { id: closedSpy; signalName: "closed" }

    TestCase {
        name: "SignedInScreens"
        when: windowShown

        function init() {
            ScreenScale.setViewSize(390, 844)
            SignedInTestWorld.clearFaults()
        }

        // The connection button by status: label, colours, the ring, and what a tap does.
        function test_connectionButton_data() {
            return [
                {tag: "disconnected", state: 0, key: "connect", background: AppColors.positive,
                 foreground: AppColors.white, ring: false, tapConnects: true},
                {tag: "connecting", state: 1, key: "connecting", background: AppColors.divider,
                 foreground: AppColors.inkFaint, ring: true, tapConnects: false},
                {tag: "connected", state: 2, key: "disconnect", background: AppColors.alertSurface,
                 foreground: AppColors.alert, ring: false, tapConnects: false},
            ]
        }
        function test_connectionButton(data) {
            // A signed-in user without a chosen server gets the catalogue's first one, shortly
            // after start; a tap before that only asks to choose a server.
            tryVerify(() => VpnProvider.server.isValid, 5000)
            SignedInTestWorld.reportFacility(data.state)
            const button = createTemporaryObject(connectionButton, root)
            tryCompare(button, "label", qsTr(data.key))
            tryCompare(button, "color", data.background, 1000)
            compare(button.foreground, data.foreground)
            compare(button.Accessible.name, qsTr(data.key))
            compare(findChild(button, "connectionButtonRing").visible, data.ring)
            compare(findChild(button, "connectionButtonPower").visible, !data.ring)
            const before = SignedInTestWorld.connectCalls
            if (data.state !== 2) {
                mouseClick(button)
                // The tap starts an asynchronous connect: wait for it, or long enough to see none.
                if (data.tapConnects) {
                    tryVerify(() => SignedInTestWorld.connectCalls > before, 3000)
                } else {
                    wait(200)
                    compare(SignedInTestWorld.connectCalls, before)
                }
            }
            SignedInTestWorld.reportFacility(0)
        }

        // The ping icon: 0 and above 100 high, 1-50 low, 51-100 normal; -1 (nothing measured) the
        // grey mark, named for a screen reader.
        function test_availability_data() {
            return [
                {tag: "0", ping: 0, icon: "ping_high", name: "Ping 0 ms"}, {tag: "1", ping: 1, icon: "ping_low", name: "Ping 1 ms"},
                {tag: "50", ping: 50, icon: "ping_low", name: "Ping 50 ms"}, {tag: "51", ping: 51, icon: "ping_normal", name: "Ping 51 ms"},
                {tag: "100", ping: 100, icon: "ping_normal", name: "Ping 100 ms"}, {tag: "101", ping: 101, icon: "ping_high", name: "Ping 101 ms"},
                {tag: "unknown", ping: -1, icon: "ping_unknown", name: "Ping unknown"},
            ]
        }
        function test_availability(data) {
            const icon = createTemporaryObject(indicator, root, {ping: data.ping})
            compare(icon.source.toString(), "qrc:/assets/icons/" + data.icon + ".svg")
            // This world loads no translation table: the name is the table's text for the key.
            compare(icon.Accessible.name, data.ping < 0 ? qsTr("ping_unknown") : Translator.format(qsTr("ping_ms"), [data.ping]))
            verify(icon.Accessible.name.length > 0)
        }

        // The tab bar: home selected without a top bar; share leaves the selection and shares;
        // account shows its top bar; home removes it again.
        function test_tabs_data() {
            return [
                {tag: "share", tap: "share", selected: 0, topBar: false, shares: 1},
                {tag: "account", tap: "account", selected: 2, topBar: true, shares: 0},
                {tag: "home", tap: "home", selected: 0, topBar: false, shares: 0},
            ]
        }
        function test_tabs(data) {
            const screen = createTemporaryObject(mainScreen, root)
            screen.selectedIndex = data.tap === "home" ? 2 : 0
            wait(20)
            const shared = SignedInTestWorld.sharedLinks
            mouseClick(findChild(screen, "tabBarItem_" + data.tap))
            compare(screen.selectedIndex, data.selected)
            compare(findChild(screen, "mainTopBar").visible, data.topBar)
            tryCompare(SignedInTestWorld, "sharedLinks", shared + data.shares)
            const home = findChild(screen, "tabBarItem_home")
            const account = findChild(screen, "tabBarItem_account")
            compare(home.tint, data.selected === 0 ? AppColors.accent : AppColors.inkMuted)
            compare(account.tint, data.selected === 2 ? AppColors.accent : AppColors.inkMuted)
            compare(findChild(screen, "tabBarItem_share").tint, AppColors.inkMuted)
            compare(home.Accessible.role, Accessible.PageTab)
            compare(findChild(screen, "tabBarItem_share").Accessible.role, Accessible.Button)
        }

        // The capybara plays its loops for a window in front and rests on its first frame; a
        // change of the connection wakes it; behind another window it pauses where it stands.
        function test_capybaraPlaysThenRests() {
            const screen = createTemporaryObject(mainScreen, root)
            const capybara = findChild(screen, "homeCapybara")
            const playback = findChild(screen, "homeCapybaraPlayback")
            root.Window.window.requestActivate()
            tryCompare(capybara, "playing", true)
            playback.loops = 1
            playback.wake()
            // One loop of the image is 1.76 s.
            tryCompare(capybara, "playing", false, 4000)
            compare(capybara.currentFrame, 0)
            SignedInTestWorld.reportFacility(1)
            tryCompare(capybara, "playing", true)
            tryVerify(() => capybara.currentFrame > 2, 2000)
            // Without a parent: a window made inside this one would count as its dialog.
            const other = otherWindow.createObject(null)
            other.requestActivate()
            tryCompare(capybara, "playing", false)
            const frame = capybara.currentFrame
            wait(300)
            compare(capybara.currentFrame, frame)
            other.destroy()
            root.Window.window.requestActivate()
            tryCompare(capybara, "playing", true)
            SignedInTestWorld.reportFacility(0)
        }

        // The time connected is not laid out for a window nobody sees; shown, it reads at once.
        function test_timerFollowsOnlyWhenSeen() {
            const window = timerWindow.createObject(null)
            compare(window.timer.text, "")
            window.visible = true
            tryCompare(window.timer, "text", "00:00:00")
            window.showMinimized()
            tryCompare(window.timer, "text", "")
            window.hide()
            compare(window.timer.text, "")
            window.show()
            tryCompare(window.timer, "text", "00:00:00")
            window.destroy()
        }

        // Presses Tab until `control` has the keyboard focus (at most `limit` times): the control
        // is reachable from the keyboard, and its ring shows where the focus is.
        function tabTo(control, limit) {
            for (let i = 0; i < limit && !control.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(control.activeFocus, control.objectName + " is reachable with Tab")
        }

        // A keyboard user on the main screen: Tab reaches the custom controls, and Space, Return
        // or Enter does what a click does.
        function test_keyboard_data() {
            return [
                {tag: "connect with Space", control: "connectionButton", key: Qt.Key_Space, connects: true, selected: 0},
                {tag: "account tab with Return", control: "tabBarItem_account", key: Qt.Key_Return, connects: false, selected: 2},
                {tag: "share with Enter", control: "tabBarItem_share", key: Qt.Key_Enter, connects: false, selected: 0, shares: 1},
            ]
        }
        function test_keyboard(data) {
            tryVerify(() => VpnProvider.server.isValid, 5000)
            const screen = createTemporaryObject(mainScreen, root)
            screen.forceActiveFocus()
            const control = findChild(screen, data.control)
            const connects = SignedInTestWorld.connectCalls
            const shared = SignedInTestWorld.sharedLinks
            tabTo(control, 12)
            verify(findChild(control, "focusRing").visible)
            keyClick(data.key)
            if (data.connects)
                tryVerify(() => SignedInTestWorld.connectCalls > connects, 3000)
            else
                compare(SignedInTestWorld.connectCalls, connects)
            compare(screen.selectedIndex, data.selected)
            tryCompare(SignedInTestWorld, "sharedLinks", shared + (data.shares || 0))
            SignedInTestWorld.reportFacility(0)
        }

        // The account's kill switch row: a check box to a screen reader, named by its title; a
        // click and Space each turn the setting over, and the row shows what is in effect.
        function test_blockOutsideVpnSwitch() {
            const screen = createTemporaryObject(mainScreen, root)
            screen.selectedIndex = 2
            const row = findChild(screen, "menuBlockOutsideVpn")
            verify(row)
            compare(row.Accessible.role, Accessible.CheckBox)
            compare(row.Accessible.name, qsTr("block_outside_vpn"))
            verify(VpnProvider.blockOutsideTunnel)
            compare(row.Accessible.checked, true)
            wait(20)
            mouseClick(row)
            tryCompare(VpnProvider, "blockOutsideTunnel", false)
            compare(row.checked, false)
            compare(row.Accessible.checked, false)
            screen.forceActiveFocus()
            tabTo(row, 12)
            keyClick(Qt.Key_Space)
            tryCompare(VpnProvider, "blockOutsideTunnel", true)
            compare(row.checked, true)
        }

        // While the tunnel is down and traffic held back, the home card says so and offers
        // Disconnect, which lifts the block; connected, it says nothing.
        function test_blockedNotice() {
            tryVerify(() => VpnProvider.server.isValid, 5000)
            const screen = createTemporaryObject(mainScreen, root)
            const notice = findChild(screen, "blockedNotice")
            VpnProvider.startConnect()
            SignedInTestWorld.reportFacility(1)
            tryCompare(notice, "visible", true)
            SignedInTestWorld.reportFacility(2)
            tryCompare(notice, "visible", false)
            SignedInTestWorld.reportFacility(0) // the tunnel dropped
            tryCompare(notice, "visible", true)
            compare(findChild(notice, "blockedNoticeText").text, qsTr("traffic_blocked_notice"))
            wait(20) // the card lays the notice out again before the button is where it is drawn
            mouseClick(findChild(notice, "blockedNoticeDisconnect"))
            tryCompare(VpnProvider, "trafficBlocked", false)
            compare(notice.visible, false)
        }

        // Lists take the focus as a whole: arrows move the current row (its ring shows), Return
        // chooses it. Here: the second server becomes the chosen one.
        function test_serverListKeyboard() {
            const screen = createTemporaryObject(serverList, root)
            tryCompare(screen, "body", "list", 5000)
            const list = findChild(screen, "serverListView")
            screen.forceActiveFocus()
            tabTo(list, 12)
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, 1)
            const second = list.currentItem
            verify(findChild(second, "focusRing").visible)
            verify(!findChild(list.itemAtIndex(0), "focusRing").visible)
            keyClick(Qt.Key_Return)
            tryCompare(VpnProvider.server, "id", second.serverId, 3000)
        }

        // The search field: Ctrl+F reaches it, typing filters the rows, Down goes on into the
        // list and Up on its first row comes back, Escape clears it; a screen reader knows it as
        // an editable text by its hint; a search that finds nothing says so.
        function test_serverSearch() {
            const screen = createTemporaryObject(serverList, root)
            tryCompare(screen, "body", "list", 5000)
            const field = findChild(screen, "serverSearchField")
            const list = findChild(screen, "serverListView")
            const empty = findChild(screen, "serverSearchEmpty")
            const all = list.count
            verify(all > 1)
            compare(field.Accessible.role, Accessible.EditableText)
            // This world loads no translation table: the hint is the table's text for its key.
            compare(field.Accessible.name, qsTr("search_servers"))
            compare(field.placeholderText, qsTr("search_servers"))

            screen.forceActiveFocus()
            keySequence(StandardKey.Find)
            tryVerify(() => field.activeFocus)
            for (const c of "frank")
                keyClick(c)
            tryCompare(list, "count", 1)
            verify(!empty.visible)
            keyClick(Qt.Key_Down)
            verify(list.activeFocus)
            compare(list.currentIndex, 0)
            compare(list.currentItem.name, "Frankfurt")
            keyClick(Qt.Key_Up)
            verify(field.activeFocus)
            keyClick(Qt.Key_Escape)
            compare(field.text, "")
            tryCompare(list, "count", all)

            for (const c of "atlantis")
                keyClick(c)
            tryCompare(list, "count", 0)
            verify(empty.visible)
            compare(empty.text, qsTr("no_servers_found"))
            compare(empty.Accessible.name, qsTr("no_servers_found"))

            // The next visit starts with every server.
            screen.destroy()
            tryCompare(ServersProvider.results, "query", "")
            compare(ServersProvider.results.count, all)
        }

        function test_languageList() {
            const screen = createTemporaryObject(languages, root)
            const list = findChild(screen, "languageList")
            compare(list.count, 18)
            compare(list.model[0].displayName, "English")
            compare(list.model[17].displayName, "Tiếng Việt")
            verify(findChild(screen, "languageItem_en") !== null)
        }

        // Only the confirming button answers true; "stay" answers false, the close control nothing.
        function test_logoutDialogAnswers_data() {
            return [
                {tag: "stay", control: "logoutStay", answer: false},
                {tag: "confirm", control: "logoutConfirm", answer: true},
                {tag: "close control", control: "dialogClose", answer: undefined},
            ]
        }
        function test_logoutDialogAnswers(data) {
            const dialog = createTemporaryObject(logoutDialog, root, {width: 358})
            closedSpy.clear()
            closedSpy.target = dialog
            mouseClick(findChild(dialog, data.control))
            compare(closedSpy.count, 1)
            compare(closedSpy.signalArguments[0][0], data.answer)
            verify(SignedInTestWorld.isSignedIn())
        }

        function inside(item, ancestor) {
            for (let it = item; it; it = it.parent) {
                if (it === ancestor)
                    return true
            }
            return false
        }

        // A dialog is modal for the keyboard and a screen reader: it takes the focus, Tab stays in
        // it, the row beneath that opened it answers neither a key nor its press action, and the
        // focus returns to that row when the dialog closes.
        function test_dialogIsModalForKeysAndScreenReaders() {
            Router.go("/main")
            const view = createTemporaryObject(routerView, root)
            tryVerify(() => view.currentItem && view.currentItem.screenItem)
            const screen = view.currentItem.screenItem
            screen.selectedIndex = 2
            const row = findChild(screen, "menuLogout")
            tryVerify(() => row && row.visible)
            row.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryCompare(view, "dialogCount", 1)
            const dialog = findChild(view, "logoutDialog")
            verify(dialog)
            tryVerify(() => inside(root.Window.activeFocusItem, dialog))

            row.forceActiveFocus()
            if (row.activeFocus)
                keyClick(Qt.Key_Space)
            row.Accessible.pressAction()
            wait(50)
            compare(view.dialogCount, 1)
            verify(!row.activeFocus)

            for (let i = 0; i < 8; ++i) {
                keyClick(i % 3 === 2 ? Qt.Key_Backtab : Qt.Key_Tab)
                verify(inside(root.Window.activeFocusItem, dialog), "Tab " + i + " left the dialog")
            }
            mouseClick(findChild(dialog, "logoutStay"))
            tryCompare(view, "dialogCount", 0)
            tryVerify(() => row.activeFocus)
            verify(SignedInTestWorld.isSignedIn())
        }

        // Without a list and with the backend failing: the error view; retry brings the skeleton
        // back and then the rows.
        function test_serverListErrorAndRetry() {
            SignedInTestWorld.failServers(503)
            const screen = createTemporaryObject(serverList, root)
            if (ServersProvider.servers.count > 0)
                skip("the catalogue was loaded by an earlier case")
            tryCompare(screen, "body", "error", 5000)
            verify(findChild(screen, "serverListError").visible)
            SignedInTestWorld.clearFaults()
            SignedInTestWorld.delayServers(800)
            mouseClick(findChild(screen, "serverListRetry"))
            tryCompare(screen, "body", "skeleton", 2000)
            tryCompare(screen, "body", "list", 5000)
        }
    }
}
