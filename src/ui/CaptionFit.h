#pragma once

#include <QFont>

class QLabel;

// Sets the label's font to `font`, made smaller only as far as the caption needs to show whole in
// the label's fixed box (the frame and a framed label's indent kept free).
void fitCaption(QLabel& label, QFont font);
