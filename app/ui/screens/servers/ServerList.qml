import QtQuick
import Veln

// The catalogue in the provider's order, one ServerItem per server, 1-pixel dividers between
// rows, in a virtualised list (only the rows on screen exist). Pulling the list down past the
// threshold and letting go asks for a refresh; while `refreshing` an indicator stays open above
// the first row.
Item {
    id: container

    property bool refreshing: false
    signal refreshRequested()
    readonly property ListView view: list

    ListView {
        id: list
        objectName: "serverListView"
        anchors.fill: parent

        readonly property real pullThreshold: ScreenScale.h(72)
        readonly property real pulled: Math.max(0, originY - contentY - headerItemHeight)
        readonly property real headerItemHeight: headerItem ? headerItem.height : 0

        model: ServersProvider.servers
        clip: true
        // A keyboard user tabs to the list, moves with the arrow keys (the view follows) and
        // chooses with Space, Return or Enter.
        activeFocusOnTab: true
        Keys.onSpacePressed: if (currentItem) currentItem.choose()
        Keys.onReturnPressed: if (currentItem) currentItem.choose()
        Keys.onEnterPressed: if (currentItem) currentItem.choose()
        boundsBehavior: Flickable.DragOverBounds

        onDragEnded: {
            if (pulled >= pullThreshold)
                container.refreshRequested()
        }

        header: Item {
            width: list.width
            height: container.refreshing ? ScreenScale.h(56) : 0
            Behavior on height { NumberAnimation { duration: 150 } }
            LoaderIndicator {
                objectName: "serverListRefreshIndicator"
                anchors.centerIn: parent
                visible: container.refreshing
            }
        }

        delegate: ServerItem {
            width: list.width
            showDivider: index < list.count - 1
        }
    }

    // The pull indicator: the ring grows with the pull until the threshold is reached.
    LoaderIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(list.pulled, list.pullThreshold) / 2 - height / 2
        visible: !container.refreshing && list.pulled > 4
        opacity: Math.min(1, list.pulled / list.pullThreshold)
        scale: 0.5 + 0.5 * Math.min(1, list.pulled / list.pullThreshold)
    }
}
