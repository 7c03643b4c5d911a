#pragma once

#include "platform/Errors.h"
#include "platform/RegistryText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The two registry hives kept as .reg text files under the POS prefix: HKEY_CURRENT_USER in
// userRegistryPath(), HKEY_LOCAL_MACHINE in systemRegistryPath().
enum class RegistryRoot
{
    CurrentUser,
    LocalMachine
};

// A current key that moves, over one hive. The hive's file is read once, when the cursor is made;
// creating a key writes the file at once. Key and value names match without regard to case. A
// key exists when it has a key line of its own or any key below it has one. Use from one thread.
class RegistryKeyCursor
{
public:
    // The current key is the root itself.
    explicit RegistryKeyCursor(RegistryRoot root);

    // Moves to `name` below the current key ("a\b" for several levels; a leading '\' starts
    // from the root). A missing key is created when `canCreate`: a "[key]" line is appended to the
    // file (every other byte kept) through a temporary file and a rename, the file and its
    // folder made when missing. Returns false, and stays where it was, when the key is missing
    // and may not or cannot be created.
    bool openKey(const QString& name, bool canCreate);
    // "HKEY_CURRENT_USER\Software\Velmora", names spelled as they were opened.
    QString currentPath() const;
    bool valueExists(const QString& name) const;
    // Text of a REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first NUL; empty text for a
    // missing value or one with no data. Throws RegistryError "Invalid data type for '<name>'"
    // for a value of any other type.
    QString readString(const QString& name) const;
    // Names of the current key's values in file order; "" stands for the default value.
    QStringList valueNames() const;
    void closeKey();

private:
    QString pathOf(const QStringList& keyNames) const;
    bool keyExists(const QString& path) const;
    bool createKey(const QString& path);
    QList<RegistryValue> currentValues() const;
    std::optional<RegistryValue> findValue(const QString& name) const;

    RegistryRoot m_root = RegistryRoot::CurrentUser;
    QString m_filePath;
    QList<RegistryKeyBlock> m_blocks;
    QStringList m_currentKeyNames;
};
