#pragma once

#include <QString>

// The fixed Windows locations of the POS installation live under one prefix directory, laid out
// like a Wine prefix: drive c: is <prefix>/drive_c, the registry hives are two .reg text files.

// $POS_PREFIX when set and not empty, else $HOME/.pos.
QString posPrefix();

// The program's own files under the prefix: the count's journal, the support log.
QString programFolder();

// "c:\program files\x\pos.ini" -> "<prefix>/drive_c/program files/x/pos.ini": the drive letter in
// lower case, '\' turned into '/', the rest spelled as written. Either separator and either case
// of the drive letter are accepted. A text that is not an absolute drive path (a server name with
// a colon, a relative name, a Unix path, a device) comes back unchanged.
QString mapWindowsPath(const QString& windowsPath);

// HKEY_CURRENT_USER.
QString userRegistryPath();

// HKEY_LOCAL_MACHINE.
QString systemRegistryPath();
