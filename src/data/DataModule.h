#pragma once

#include "CheckAnswers.h"
#include "IBDatabase.h"
#include "IBQuery.h"
#include "IBSQL.h"
#include "IBTransaction.h"
#include "MainFormFields.h"

#include <QString>

// The data module: the database components, the POS settings loading and
// connection, and the item, size and bay checks. It writes the settings and
// the current item into the main window's fields. Lives for the whole run on
// the user-interface thread.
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
    // cause, is not raised: it is remembered (connectionFailed) for start-up
    // to tell the operator and end the run.
    void DataModuleCreate();

    bool connectionFailed() const { return m_connectionFailed; }

    bool ValidateItem(const QString& ItemCode);
    QString ConverSize(int Deparmtent, const QString& size) const;
    bool ValidateSize(int DeptNo, const QString& sSize);
    bool CheckLocation(const QString& Location);

    bool ConvertHarrowDeneBySize = false;

    IBDatabase IBDatabase1;
    IBTransaction IBTransaction1{IBDatabase1};
    IBSQL IBSQL1{IBDatabase1, IBTransaction1};
    IBQuery IBQuery1{QStringLiteral("IBQuery1"), IBDatabase1, IBTransaction1};

private:
    void connectTo(const QString& databaseName);
    bool findItemByNumber(const QString& ItemCode);
    bool findItemByBarcode(const QString& barcode);
    std::optional<CheckAnswers::Item> readFoundItem();
    void takeDescriptionAndPrice(const CheckAnswers::Item& item);
    bool validateDepartmentSize(int DeptNo, const QString& sSize);
    bool validateDepartmentColumns(int DeptNo, const QString& sSize);
    CheckAnswers::DepartmentSizes readDepartmentSizes();

    // The answer remembered for key in this transaction, or the one that
    // lookup gets from the database now.
    template <typename Key, typename Answer, typename Lookup>
    Answer remembered(QHash<Key, Answer>& answers, const Key& key, Lookup lookup)
    {
        m_answers.forgetUnless(IBTransaction1.generation());
        if (const auto known = answers.constFind(key); known != answers.constEnd())
            return *known;
        Answer answer;
        try {
            answer = lookup();
        } catch (...) {
            // A lookup fails above all when the connection is lost, and the
            // transaction with it: nothing learned in it is trusted any more,
            // so every later line asks the database and fails the same way.
            m_answers = CheckAnswers();
            throw;
        }
        m_answers.forgetUnless(IBTransaction1.generation());
        answers.insert(key, answer);
        return answer;
    }

    PosSettingsFields& m_frmMain;
    CurrentItem& m_currentItem;
    CheckAnswers m_answers;
    bool m_connectionFailed = false;
};
