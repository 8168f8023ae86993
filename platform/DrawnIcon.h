#pragma once

#include <QIcon>
#include <functional>

class QPainter;

// An icon drawn by the program on a 48 x 48 canvas, with a greyed form for disabled buttons.
QIcon DrawnIcon(const std::function<void(QPainter&)>& paint);
