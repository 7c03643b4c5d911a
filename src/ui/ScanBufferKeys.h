#pragma once

class QKeyEvent;

// What a key pressed in the scan buffer does to its text.
namespace ScanBufferKeys {

// Return or Enter, with any modifier.
bool isLineBreak(const QKeyEvent& key);
// Printable text typed without a command modifier.
bool isTypedText(const QKeyEvent& key);
// Keys that move the cursor, the selection or the focus, and change no text.
bool onlyMoves(const QKeyEvent& key);

} // namespace ScanBufferKeys
