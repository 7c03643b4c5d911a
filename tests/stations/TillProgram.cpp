// A till of the store in a process of its own, for the tests of several stations: it sells on the
// POS database that POS_PREFIX names, as the POS product's own workstations do, one command per
// line on standard input, each answered with one line on standard output:
//
//   sell     starts a sale: changes the price of every item and records the sale in till_sale,
//            a table of the till's own, and keeps the transaction open    -> ok
//   commit   ends the sale                                                -> ok
//
// Either answers "failed: <message>" when the database refuses it.

#include "MainFormFields.h"
#include "TillTransaction.h"
#include "data/DataModule.h"
#include "platform/Errors.h"

#include <QCoreApplication>

#include <iostream>
#include <optional>
#include <string>

namespace {

void sell(TDM1& till, std::optional<TillTransaction>& sale)
{
    sale.emplace(till.IBDatabase1);
    sale->execute(QStringLiteral("update item set Current_Sell_Price = Current_Sell_Price + 1"));
    sale->execute(QStringLiteral("insert into till_sale (item_number, qty) select item_number, 1 "
                                 "from item"));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    MainFormFields fields;
    TDM1 till(fields, fields);
    if (till.connectionFailed()) {
        std::cout << "failed: Unable to connect to database" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::optional<TillTransaction> sale;
    for (std::string command; std::getline(std::cin, command);) {
        try {
            if (command == "sell")
                sell(till, sale);
            else {
                sale.value().commit();
                sale.reset();
            }
            std::cout << "ok" << std::endl;
        } catch (const StockTakeError& error) {
            std::cout << "failed: " << error.message().toStdString() << std::endl;
        }
    }
    return 0;
}
