#pragma once

#include <QByteArrayView>
#include <QString>

// Turns the bytes the scanner sends into scan buffer text, one read at a time:
// - each byte becomes the one character of the same code, with no code page (E9 -> U+00E9);
// - a NUL byte is dropped, as if it had not come: the scan buffer never holds one;
// - CR LF, a lone CR and a lone LF each become one line break "\n". A CR that ends one read is
//   a line break at once, and an LF that starts the next read is then taken as the rest of that
//   CR LF pair, so a pair split between two reads still makes one line break.
class ScannerTextDecoder
{
public:
    QString decode(QByteArrayView bytes);

private:
    bool m_afterCarriageReturn = false;
};
