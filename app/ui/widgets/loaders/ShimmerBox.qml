import QtQuick
import Veln

// A skeleton placeholder: a rectangle in the skeleton colour. Without a width it is as wide as
// its parent; set radius for rounded corners (square by default).
Rectangle {
    width: parent ? parent.width : 0
    color: AppColors.skeleton
    radius: 0
}
