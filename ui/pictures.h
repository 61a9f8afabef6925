#pragma once

#include <QIcon>
#include <QPixmap>

// The program icon and the button pictures, compiled into the program from resources/.
namespace pictures {

inline constexpr auto blitz2d = ":/pictures/blitz2d.png";     // 94 x 27
inline constexpr auto blitz3d = ":/pictures/blitz3d.png";     // 94 x 27
inline constexpr auto blitzPlus = ":/pictures/blitzplus.png"; // 94 x 27
inline constexpr auto ok = ":/pictures/ok.png";               // 94 x 27
inline constexpr auto trayButton = ":/pictures/tray.png";     // 16 x 14
inline constexpr auto arrow = ":/pictures/arrow.png";         // 13 x 13
inline constexpr auto icon = ":/pictures/zandrell.png";       // 32 x 32, 16 colours

QPixmap load(const char* path);
QIcon programIcon();

} // namespace pictures
