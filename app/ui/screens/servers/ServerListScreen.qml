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

    AfterFirstFrame {
        onDone: ServersProvider.load(false)
    }

    ServerListSkeleton {
        objectName: "serverListSkeleton"
        anchors.fill: parent
        visible: screen.body === "skeleton"
    }

    ServerList {
        objectName: "serverList"
        anchors.fill: parent
        visible: screen.body === "list"
        refreshing: screen.refreshing
        onRefreshRequested: screen.refresh()
    }

    ServerListError {
        objectName: "serverListError"
        anchors.fill: parent
        visible: screen.body === "error"
    }
}
