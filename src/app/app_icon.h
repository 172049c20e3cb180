#pragma once

#include <QIcon>

// The program's icon, drawn from its SVG at the sizes window systems ask for
// (no image plugin needed).
QIcon app_icon();
