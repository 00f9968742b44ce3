#pragma once
// Which menu item shows which picture of imglist1 (1-based numbers; the
// toolbar's nine buttons show pictures 1 to 9 in their order). Items not
// listed show none.

#include <utility>
#include <vector>

namespace mainwindow {

struct MenuPicture {
    const char *item;
    int picture;
};

const std::vector<MenuPicture> &menuPictures();

// The toolbar keys of pictures 1 to 9, in order.
const std::vector<const char *> &toolbarPictureKeys();

} // namespace mainwindow
