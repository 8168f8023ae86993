#pragma once

#include <QIcon>

class QPainter;

namespace scanner {

// The objects tree's images, drawn by the program: 0 removable drive, 1 hard disk, 2 network
// drive, 3 CD-ROM, 4 folder, 5 the tick mark.
namespace NodeGlyphs {
constexpr int kRemovable = 0;
constexpr int kHardDisk = 1;
constexpr int kNetwork = 2;
constexpr int kCdRom = 3;
constexpr int kFolder = 4;
constexpr int kTick = 5;

// A node's picture: the tick's place (state image 5 when ticked) beside the node's icon;
// 32 x 16 pixels.
QIcon NodeIcon(int icon, bool ticked);

// Draws one of the images in a 16 x 16 box at the painter's origin.
void DrawImage(QPainter& painter, int image);
}  // namespace NodeGlyphs

}  // namespace scanner
