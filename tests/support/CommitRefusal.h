#pragma once

#include <QString>

// Fixture SQL for an upload whose commit fails: no transaction that leaves bay 777 in Stock_take
// can commit, with the error "refused by the test database" (the exception refused_on_purpose,
// created here).
inline const QString commitRefusedForBay777Sql = QStringLiteral(R"SQL(
create exception refused_on_purpose 'refused by the test database';
set term ^ ;
create trigger commit_refuses_bay_777 on transaction commit as
begin
  if (exists(select 1 from stock_take where Location = '777')) then exception refused_on_purpose;
end^
set term ; ^
)SQL");
