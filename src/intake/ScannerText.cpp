#include "intake/ScannerText.h"

QString ScannerTextDecoder::decode(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        if (byte == '\0')
            continue; // as if it never came: CR NUL LF is still one pair
        const bool pairedLineFeed = byte == '\n' && m_afterCarriageReturn;
        m_afterCarriageReturn = byte == '\r';
        if (pairedLineFeed)
            continue;
        if (byte == '\r' || byte == '\n')
            text += u'\n';
        else
            text += QChar(static_cast<unsigned char>(byte));
    }
    return text;
}
