import QtQuick
import Veln

// Draws the router's stack: routed pages in a PageStack (a navigation stack's slides), dialogs
// above them on a dimmed layer. The router decides; this view only follows its stack.
//
// A page's screen is the QML file named after its route's screen (Page.screen), wherever it
// lives under ui/ (ScreenDirectory). A screen that has no file yet is drawn as a placeholder page
// with its name; a file that exists but cannot be built is an error, reported on the console and
// shown as the error page. Each screen receives its route's arguments as initial properties of
// the same names (declare them, e.g. `required property string email` on VerifyCodeScreen).
Item {
    id: view

    // The screen name of the topmost routed page, and the item drawing it.
    readonly property string currentScreen: pages.currentItem ? pages.currentItem.routerScreen : ""
    readonly property Item currentItem: pages.currentItem
    // Routed pages held by the page stack (dialogs not counted).
    readonly property int depth: pages.depth
    property int dialogCount: 0

    property var _shownKeys: []
    property var _components: ({})

    // A component, null for a screen without a file, or "broken" for a file that cannot be built.
    function componentFor(screen) {
        if (_components[screen] !== undefined)
            return _components[screen]
        const file = ScreenDirectory.fileOf(screen)
        let component = null
        if (file.toString() !== "") {
            component = Qt.createComponent(file)
            if (component.status === Component.Error) {
                console.error("RouterView: " + screen + " cannot be built: " + component.errorString())
                component = "broken"
            }
        }
        _components[screen] = component
        return component
    }

    // [component, properties] for the page stack; every item carries the screen name it draws.
    function entryFor(page) {
        const component = componentFor(page.screen)
        if (component === "broken")
            return [wrapper, {"screen": page.screen, "component": componentFor("RouterErrorPage"),
                              "screenArguments": {"location": page.location}}]
        if (component)
            return [wrapper, {"screen": page.screen, "component": component, "screenArguments": page.arguments}]
        return [wrapper, {"screen": page.screen, "component": placeholder,
                          "screenArguments": {"routeName": page.screen}}]
    }

    function syncPages(routed) {
        const shown = _shownKeys
        let common = 0
        while (common < shown.length && common < routed.length && shown[common] === routed[common].key)
            ++common
        if (routed.length === 0 || (common === shown.length && routed.length === shown.length))
            return
        if (shown.length === 0) {
            pages.setPages(routed.map(entryFor), false)
        } else if (common === shown.length && routed.length === shown.length + 1) {
            const e = entryFor(routed[common])
            pages.push(e[0], e[1])
        } else if (common === routed.length && shown.length === routed.length + 1) {
            pages.pop()
        } else if (common === shown.length - 1 && routed.length === shown.length) {
            const e = entryFor(routed[common])
            pages.replaceTop(e[0], e[1])
        } else {
            pages.setPages(routed.map(entryFor), true)
        }
        _shownKeys = routed.map(p => p.key)
    }

    function syncDialogs(dialogs) {
        const shown = []
        for (let i = 1; i < dialogLayer.children.length; ++i) {
            if (!dialogLayer.children[i].closing)
                shown.push(dialogLayer.children[i])
        }
        for (const item of shown) {
            if (!dialogs.some(d => d.key === item.pageKey)) {
                // destroy() is deferred: `closing` keeps the next sync from counting it.
                item.closing = true
                item.visible = false
                // The keyboard goes back to the control that opened the dialog, once the pages
                // beneath take input again (their `enabled` follows dialogCount below).
                // Not when something else took the focus meanwhile (a page the answer led to).
                const opener = item.opener
                const window = view.Window.window
                const now = window ? window.activeFocusItem : null
                if (opener)
                    Qt.callLater(() => {
                        if (opener.enabled && opener.visible && (!window || window.activeFocusItem === now))
                            opener.forceActiveFocus()
                    })
                item.destroy()
            }
        }
        for (const dialog of dialogs) {
            if (shown.some(item => item.pageKey === dialog.key))
                continue
            const found = componentFor(dialog.screen)
            const component = found === "broken" ? null : found
            const focused = view.Window.activeFocusItem
            const frame = dialogFrame.createObject(dialogLayer, {"pageKey": dialog.key, "opener": focused})
            const item = component ? component.createObject(frame, dialog.arguments)
                                   : dialogPlaceholder.createObject(frame, {"routeName": dialog.screen})
            if (!item) {
                console.warn("RouterView: cannot build " + dialog.screen)
                continue
            }
            if (!item.anchors.fill && !item.anchors.centerIn)
                item.anchors.centerIn = frame
            // A dialog built on BaseDialog answers through closed(result).
            if (item.closed !== undefined)
                item.closed.connect(function(result) { Router.pop(result) })
            frame.dialog = item
            frame.takeKeyboard()
        }
    }

    function _topDialogFrame() {
        for (let i = dialogLayer.children.length - 1; i >= 1; --i) {
            if (!dialogLayer.children[i].closing)
                return dialogLayer.children[i]
        }
        return null
    }

    function sync() {
        const all = Router.pageList()
        syncPages(all.filter(p => !p.dialog))
        const dialogs = all.filter(p => p.dialog)
        syncDialogs(dialogs)
        dialogCount = dialogs.length
    }

    Component.onCompleted: sync()

    Connections {
        target: Router
        function onStackChanged() { view.sync() }
    }

    PageStack {
        id: pages
        anchors.fill: parent
        // Inert beneath a dialog: no tap, key, Tab stop or screen reader press reaches a page.
        enabled: view.dialogCount === 0
    }

    // Holds one routed screen so that the stack sees a plain page whatever the screen is.
    Component {
        id: wrapper
        Item {
            id: holder
            property string screen
            property Component component
            property var screenArguments: ({})
            readonly property string routerScreen: screen
            readonly property Item screenItem: children.length > 0 ? children[0] : null
            Component.onCompleted: {
                const item = component.createObject(holder, screenArguments)
                if (item)
                    item.anchors.fill = holder
                else
                    console.warn("RouterView: cannot build " + screen)
            }
        }
    }

    Component {
        id: placeholder
        RouterPlaceholderPage { anchors.fill: parent }
    }

    Component {
        id: dialogPlaceholder
        RouterPlaceholderPage { width: 300; height: 200 }
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        // children[0]: the scrim; then one frame per dialog, in stack order.
        Rectangle {
            anchors.fill: parent
            color: "#80000000"
            visible: view.dialogCount > 0
            // Tapping outside a dialog closes it without an answer. A dialog that must not be
            // dismissed this way covers the scrim itself.
            MouseArea {
                anchors.fill: parent
                onClicked: Router.pop()
            }
            // Not a control of its own for a screen reader: every dialog has its own close control.
            Accessible.ignored: true
        }
    }

    // One per dialog: the dialog is centred unless it places itself (anchors), and taps on it
    // never reach the scrim beneath. It is modal for the keyboard too: it takes the focus when it
    // opens, Tab and Backtab cycle among its own controls, and a dialog above it is inert.
    Component {
        id: dialogFrame
        FocusScope {
            id: frame
            property var pageKey
            property bool closing: false
            property Item dialog: null
            // The control that had the keyboard when the dialog opened (null once destroyed).
            property Item opener: null
            anchors.fill: parent
            // Only the top dialog takes input.
            enabled: !frame.closing && frame === view._topDialogFrame()

            function contains(item) {
                for (let it = item; it; it = it.parent) {
                    if (it === frame)
                        return true
                }
                return false
            }

            // The dialog itself holds the focus first: a screen reader announces it by its name.
            function takeKeyboard() {
                if (!frame.dialog)
                    return
                frame.dialog.focus = true
                frame.forceActiveFocus()
            }

            // The dialog's controls in tab order.
            function controls() {
                const found = []
                let it = frame.nextItemInFocusChain(true)
                while (it && frame.contains(it) && found.indexOf(it) < 0 && found.length < 100) {
                    found.push(it)
                    it = it.nextItemInFocusChain(true)
                }
                return found
            }

            // The next (or previous) control of this dialog, wrapping around at either end.
            function cycle(forward) {
                const list = frame.controls()
                if (list.length === 0)
                    return
                const at = list.indexOf(frame.Window.activeFocusItem)
                const next = at < 0 ? (forward ? 0 : list.length - 1)
                                    : (at + (forward ? 1 : list.length - 1)) % list.length
                list[next].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            }

            Keys.onTabPressed: event => { frame.cycle(true); event.accepted = true }
            Keys.onBacktabPressed: event => { frame.cycle(false); event.accepted = true }
            MouseArea {
                visible: frame.dialog !== null
                x: frame.dialog ? frame.dialog.x : 0
                y: frame.dialog ? frame.dialog.y : 0
                width: frame.dialog ? frame.dialog.width : 0
                height: frame.dialog ? frame.dialog.height : 0
            }
        }
    }
}
