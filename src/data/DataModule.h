#pragma once

#include "CheckAnswers.h"
#include "IBDatabase.h"
#include "IBQuery.h"
#include "IBSQL.h"
#include "IBTransaction.h"
#include "MainFormFields.h"
#include "platform/OperatorMessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct SettingsFileChoice;

// The data module: the database components, the POS settings loading and
// connection, and the item, size and bay checks. It writes the settings and
// the current item into the main window's fields. Lives for the whole run on
// the user-interface thread.
//
// Several stations count one store while its tills keep selling, so the
// program holds no transaction that sees an old state or keeps other writers
// waiting: the checks and the reports read in IBTransaction1 (read-only, read
// committed), and only an upload writes, in UploadTransaction, which it starts
// and ends itself.
class TDM1
{
public:
    // Runs DataModuleCreate, as the data module's creation does.
    TDM1(PosSettingsFields& frmMain, CurrentItem& currentItem);
    // Commits a transaction that is still active (rolls it back if the commit
    // fails), then closes the connection.
    ~TDM1();
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    // Reads the POS settings and connects. A failed connection, whatever its
    // cause, is not raised: it is remembered (connectionFailed, with what the
    // operator is told) for start-up to tell the operator and end the run.
    void DataModuleCreate();

    bool connectionFailed() const { return m_connectionFailure.has_value(); }
    // "Unable to connect to database", and below it the client's reason and what to check: the
    // database the settings file names, its server, the credentials. Empty after a connection.
    OperatorMessage connectionFailure() const
    {
        return m_connectionFailure.value_or(OperatorMessage(QString()));
    }

    // Before a command that needs the database. When the connection no longer reaches it (the
    // server stopped or restarted, the network failed), the statements, the transactions and the
    // answers bound to it are let go and the database is attached again, with the name and the
    // credentials of the start. When it cannot be, DatabaseUnreachable is raised, with the
    // client's reason, and the command must do nothing.
    void reconnectIfLost();

    bool ValidateItem(const QString& ItemCode);
    QString ConverSize(int Deparmtent, const QString& size) const;
    bool ValidateSize(int DeptNo, const QString& sSize);
    bool CheckLocation(const QString& Location);

    // A command (a pass, a recheck) starts: what the checks remember from the
    // one before is forgotten, so that every command sees what the database
    // holds now.
    void forgetCheckAnswers() { m_answers = CheckAnswers(); }
    // Looks up, in a few statements, the items that ValidateItem would look up
    // for these codes (each trimmed as ValidateItem receives it), so that
    // checking them later in the command asks the database nothing more.
    void prefetchItems(const QStringList& ItemCodes);
    // Which of these bays (as cut from scan lines) have stock-take rows, as
    // the upload's transaction sees them now.
    QSet<QString> baysCountedInUpload(const QSet<QString>& locations);
    // The number of the upload's active transaction.
    qint64 uploadTransactionNumber();
    // Whether the server still holds this transaction (of any attachment of this user): it has
    // neither committed nor rolled it back yet.
    bool transactionActive(qint64 transaction);
    // How many Stock_take rows, as committed now, were last written by this transaction.
    qint64 stockTakeRowsWrittenBy(qint64 transaction);

    bool ConvertHarrowDeneBySize = false;

    IBDatabase IBDatabase1;
    IBTransaction IBTransaction1{IBDatabase1, IBTransaction::Kind::ReadCommittedReadOnly};
    IBQuery IBQuery1{QStringLiteral("IBQuery1"), IBDatabase1, IBTransaction1};
    IBTransaction UploadTransaction{IBDatabase1, IBTransaction::Kind::Upload};
    IBSQL IBSQL1{IBDatabase1, UploadTransaction};
    IBQuery UploadQuery{QStringLiteral("UploadQuery"), IBDatabase1, UploadTransaction};

private:
    void logSettingsRead(const SettingsFileChoice& choice, const QString& databaseName) const;
    void connectTo(const SettingsFileChoice& choice, const QString& databaseName);
    void letGoOfConnection();
    bool findItemByNumber(const QString& ItemCode);
    bool findItemByBarcode(const QString& barcode);
    // The item that sql finds for key, or the answer remembered for it in this command; a found
    // item becomes the current item, numbered numberLookedUp when it was looked up by its number,
    // else by the number its row holds.
    template <typename Key>
    bool findItem(QHash<Key, std::optional<CheckAnswers::Item>>& answers, const Key& key,
                  const QString& sql, std::optional<qint64> numberLookedUp);
    std::optional<CheckAnswers::Item> readFoundItem();
    void takeDescriptionAndPrice(const CheckAnswers::Item& item);
    QList<qint64> unknownItemNumbers(const QStringList& ItemCodes) const;
    QStringList unknownBarcodes(const QStringList& barcodes) const;
    bool foundByNumber(const QString& ItemCode) const;
    bool foundByBarcode(const QString& barcode) const;
    bool validateDepartmentSize(int DeptNo, const QString& sSize);
    bool validateDepartmentColumns(int DeptNo, const QString& sSize);
    CheckAnswers::DepartmentSizes readDepartmentSizes();

    // The answer remembered for key in this command, or the one that lookup
    // gets from the database now.
    template <typename Key, typename Answer, typename Lookup>
    Answer remembered(QHash<Key, Answer>& answers, const Key& key, Lookup lookup)
    {
        if (const auto known = answers.constFind(key); known != answers.constEnd())
            return *known;
        const Answer answer = lookup();
        answers.insert(key, answer);
        return answer;
    }

    PosSettingsFields& m_frmMain;
    CurrentItem& m_currentItem;
    CheckAnswers m_answers;
    std::optional<OperatorMessage> m_connectionFailure;
};
