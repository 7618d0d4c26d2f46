import QtQuick
import Veln

// The floating pill at the bottom of the main screen: one item per entry of `items`, spaced by
// weight (a highlighted item 14, the others 10). It keeps its own copy of the selected position,
// taken from selectedIndex whenever that changes; a tap does not change it, it only reports the
// tapped position through tapped(index), for tabs and actions alike.
ShadowBox {
    id: bar

    property var items: []
    property int selectedIndex: 0
    signal tapped(int index)

    property int _selected: selectedIndex
    onSelectedIndexChanged: _selected = selectedIndex

    readonly property real _totalWeight: {
        let total = 0
        for (const item of items)
            total += item.isHighlighted ? 14 : 10
        return total
    }

    implicitHeight: ScreenScale.h(72)
    radius: height / 2
    padding: ScreenScale.r(8)

    Accessible.role: Accessible.PageTabList

    Row {
        id: row
        width: bar.width - bar.leftPadding - bar.rightPadding
        height: bar.height - bar.topPadding - bar.bottomPadding

        Repeater {
            model: bar.items
            TabBarItem {
                required property var modelData
                required property int index
                objectName: "tabBarItem_" + modelData.labelKey
                width: row.width * (modelData.isHighlighted ? 14 : 10) / Math.max(1, bar._totalWeight)
                height: row.height
                data_: modelData
                selected: index === bar._selected
                onTapped: bar.tapped(index)
            }
        }
    }
}
