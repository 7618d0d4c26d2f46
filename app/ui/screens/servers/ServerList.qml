import QtQuick
import Veln

// The catalogue in the provider's order as the search filters it, one ServerItem per server,
// 1-pixel dividers between rows, in a virtualised list (only the rows on screen exist). Pulling
// the list down past the threshold and letting go asks for a refresh; while `refreshing` an
// indicator stays open above the first row. The list tells the model which rows are on screen,
// so that only those servers' round trips are measured; none while the list is hidden or gone.
Item {
    id: container

    property bool refreshing: false
    // What the Up arrow on the first row goes back to (the search field above the list).
    property Item above: null
    signal refreshRequested()
    readonly property ListView view: list

    // The keyboard into the list, on its first row unless a row is current.
    function enterList() {
        if (list.count === 0)
            return
        if (list.currentIndex < 0)
            list.currentIndex = 0
        list.forceActiveFocus()
    }

    onVisibleChanged: list.reportVisibleRows()

    ListView {
        id: list
        objectName: "serverListView"
        anchors.fill: parent

        readonly property real pullThreshold: ScreenScale.h(72)
        readonly property real pulled: Math.max(0, originY - contentY - headerItemHeight)
        readonly property real headerItemHeight: headerItem ? headerItem.height : 0

        // The catalogue as the search field filters it.
        model: ServersProvider.results
        clip: true
        // A keyboard user tabs to the list, moves with the arrow keys (the view follows) and
        // chooses with Space, Return or Enter.
        activeFocusOnTab: true
        Keys.onSpacePressed: if (currentItem) currentItem.choose()
        Keys.onReturnPressed: if (currentItem) currentItem.choose()
        Keys.onEnterPressed: if (currentItem) currentItem.choose()
        Keys.onUpPressed: event => {
            if (currentIndex <= 0 && container.above)
                container.above.forceActiveFocus()
            else
                event.accepted = false
        }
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

        // The first and last row inside the viewport. Where a viewport edge falls outside the
        // rows (the header, pulled past either end, a list shorter than the view), it counts as
        // the nearer end of the list.
        function reportVisibleRows() {
            if (!model)
                return
            if (!container.visible || count === 0 || height <= 0) {
                model.setVisibleRows(-1, -1)
                return
            }
            const x = width / 2
            const rowsTop = originY + headerItemHeight
            let first = indexAt(x, contentY)
            let last = indexAt(x, contentY + height - 1)
            if (first < 0)
                first = contentY < rowsTop ? 0 : count - 1
            if (last < 0)
                last = contentY + height - 1 < rowsTop ? -1 : count - 1
            if (last < first)
                model.setVisibleRows(-1, -1)
            else
                model.setVisibleRows(first, last)
        }
        onContentYChanged: reportVisibleRows()
        onHeightChanged: reportVisibleRows()
        onCountChanged: reportVisibleRows()
        Component.onCompleted: reportVisibleRows()
        Component.onDestruction: if (model) model.setVisibleRows(-1, -1)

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
