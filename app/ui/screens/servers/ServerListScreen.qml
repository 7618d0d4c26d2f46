import QtQuick
import QtQuick.Controls.Basic
import Veln

// The server catalogue at "/main/servers": a skeleton while nothing is loaded, the list once
// there is one (also while it refreshes, and after a failed refresh), an error view with retry
// only when loading failed with nothing to show. After the first frame it loads without forcing,
// so a cached list shows at once and is refreshed from the backend.
//
// Refreshing: pull the list down (touch, or drag with the mouse) and let go; or the refresh
// control in the title bar; or F5. Each waits for the load and then closes its indicator,
// whatever the outcome.
//
// Searching: the field above the list filters it by server name and country as the user types
// (Ctrl+F reaches it, Escape clears it, the Down arrow goes on into the list and Up on the first
// row comes back); a search that finds nothing says so.
AppPage {
    id: screen
    objectName: "serverListScreen"

    readonly property int state_: ServersProvider.loadingState
    readonly property int count: ServersProvider.servers.count
    // "skeleton", "list" or "error": what the body shows.
    readonly property string body: state_ === ServersProvider.Initial || state_ === ServersProvider.Loading ? "skeleton"
                                 : state_ === ServersProvider.Error && count === 0 ? "error"
                                 : "list"
    property bool refreshing: false

    function refresh() {
        if (refreshing)
            return
        refreshing = true
        ServersProvider.load(true).then(() => { screen.refreshing = false })
    }

    header: AppBar {
        title: qsTr("servers")
        backAction: () => Router.pop()

        ToolButton {
            id: refreshButton
            objectName: "serverListRefresh"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            visible: screen.body === "list"
            enabled: !screen.refreshing
            onClicked: screen.refresh()
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("refresh")
            Accessible.onPressAction: if (refreshButton.enabled) screen.refresh()
            contentItem: TintedIcon {
                source: "qrc:/assets/icons/refresh.svg"
                color: refreshButton.enabled ? AppColors.ink : AppColors.inkFaint
            }
            background: Rectangle {
                radius: width / 2
                color: AppColors.ink
                opacity: refreshButton.down ? 0.12 : (refreshButton.hovered ? 0.06 : 0)
            }
        }
    }

    Shortcut {
        sequences: [StandardKey.Refresh]
        enabled: screen.body === "list"
        onActivated: screen.refresh()
    }

    // Ctrl+F: to the search field, its text selected so that typing starts a new query.
    Shortcut {
        sequences: [StandardKey.Find]
        enabled: screen.body === "list" && screen.enabled
        onActivated: {
            searchField.forceActiveFocus()
            searchField.selectAll()
        }
    }

    // The search belongs to this visit of the list: the next one starts with every server.
    Component.onDestruction: ServersProvider.results.query = ""

    AfterFirstFrame {
        onDone: ServersProvider.load(false)
    }

    ServerListSkeleton {
        objectName: "serverListSkeleton"
        anchors.fill: parent
        visible: screen.body === "skeleton"
    }

    // Filters the list by server name and country as the user types (ServerSearchModel: case and
    // accents ignored). Escape clears it (and, once empty, goes on to the screen: back); the Down
    // arrow goes on into the list.
    InputField {
        id: searchField
        objectName: "serverSearchField"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: ScreenScale.h(8)
        anchors.leftMargin: ScreenScale.w(16)
        anchors.rightMargin: ScreenScale.w(16)
        implicitHeight: ScreenScale.h(48)
        visible: screen.body === "list"
        hintText: qsTr("search_servers")
        onTextChanged: ServersProvider.results.query = text
        Keys.onEscapePressed: event => {
            if (text.length > 0)
                clear()
            else
                event.accepted = false
        }
        Keys.onDownPressed: serverList.enterList()
    }

    ServerList {
        id: serverList
        objectName: "serverList"
        anchors.top: searchField.bottom
        anchors.topMargin: ScreenScale.h(8)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.body === "list"
        refreshing: screen.refreshing
        above: searchField
        onRefreshRequested: screen.refresh()
    }

    StyledText {
        objectName: "serverSearchEmpty"
        anchors.top: searchField.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: ScreenScale.h(32)
        anchors.leftMargin: ScreenScale.w(24)
        anchors.rightMargin: ScreenScale.w(24)
        visible: screen.body === "list" && ServersProvider.results.searching && ServersProvider.results.count === 0
        textStyle: VelnVpnStyles.bodyVariant
        color: AppColors.inkMuted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("no_servers_found")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ServerListError {
        objectName: "serverListError"
        anchors.fill: parent
        visible: screen.body === "error"
    }
}
