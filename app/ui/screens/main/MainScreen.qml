import QtQuick
import Veln

// Where a signed-in user lives: the home tab or the account tab above the floating tab bar, whose
// middle item is not a tab but the action that shares the invite link. The selected tab lives as
// long as this screen, so coming back (after signing in again) starts on the home tab.
AppPage {
    id: screen
    objectName: "mainScreen"

    // Position in `items` of the selected tab; only tabs are ever selected.
    property int selectedIndex: 0

    readonly property var items: [
        {"labelKey": "home", "label": qsTr("home"), "assetPath": "qrc:/assets/icons/home.svg", "isHighlighted": false,
         "type": TabBarItemType.Svg, "isAction": false},
        {"labelKey": "share", "label": qsTr("share"), "assetPath": "qrc:/assets/icons/share.svg", "isHighlighted": true,
         "type": TabBarItemType.Svg, "isAction": true},
        {"labelKey": "account", "label": qsTr("account"), "assetPath": "qrc:/assets/icons/account.svg", "isHighlighted": false,
         "type": TabBarItemType.Svg, "isAction": false}
    ]
    readonly property bool accountSelected: items[selectedIndex].labelKey === "account"

    function tapItem(index) {
        const item = items[index]
        if (item.isAction) {
            // The share reports its own failures; the selection stays.
            UserProvider.startShareInviteLink()
            return
        }
        selectedIndex = index
    }

    // The top bar only over the account tab, titled with the selected item's label.
    header: AppBar {
        objectName: "mainTopBar"
        visible: screen.accountSelected
        title: qsTr("account")
    }

    Item {
        id: body
        anchors.fill: parent

        Loader {
            objectName: "mainTabContent"
            anchors.fill: parent
            // Room below for the floating tab bar.
            anchors.bottomMargin: tabBar.height + tabBar.anchors.bottomMargin
            sourceComponent: screen.accountSelected ? accountTab : homeTab
        }

        CustomTabBar {
            id: tabBar
            objectName: "customTabBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: ScreenScale.w(24)
            anchors.rightMargin: ScreenScale.w(24)
            anchors.bottomMargin: ScreenScale.h(20)
            items: screen.items
            selectedIndex: screen.selectedIndex
            onTapped: index => screen.tapItem(index)
        }
    }

    Component {
        id: homeTab
        HomeView { }
    }

    Component {
        id: accountTab
        AccountView { }
    }
}
