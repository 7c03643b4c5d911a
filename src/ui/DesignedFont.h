#pragma once

#include <QList>

// The window was laid out for Tahoma. Debian's fonts-wine ships a free font with its metrics,
// outside fontconfig's folders; this loads it into the application when it is installed and
// returns the font database's ids of what it loaded (nothing when it is not there, and the
// window then takes the platform's fallback font).
QList<int> loadDesignedFont();
