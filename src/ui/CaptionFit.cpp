#include "CaptionFit.h"

#include <QFontMetrics>
#include <QLabel>

void fitCaption(QLabel& label, QFont font)
{
    const auto fits = [&label](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        // A framed label keeps half an "x" free at its aligned edge.
        const int indent =
            label.indent() >= 0 ? label.indent() : metrics.horizontalAdvance(QLatin1Char('x')) / 2;
        return metrics.horizontalAdvance(label.text()) + indent <= label.contentsRect().width();
    };
    while (font.pixelSize() > 1 && !fits(font))
        font.setPixelSize(font.pixelSize() - 1);
    label.setFont(font);
}
