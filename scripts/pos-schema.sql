/* Tables of the POS database that the stock-take tool works with.
   Firebird 3, SQL dialect 3, database default character set NONE: text is
   stored as the POS workstations wrote it (Windows-1252 bytes).
   Run through isql after a CREATE DATABASE statement. */

/* Item master: one row per item the POS sells. Scans are matched against
   item_number (the first nine characters of an item-number scan) or against
   intbarcode (the whole scanned code). */
create table item (
  item_number        bigint not null,
  intbarcode         varchar(20),
  Item_Description   varchar(40),
  Current_Sell_Price numeric(15,4),
  Department         integer,
  constraint pk_item primary key (item_number)
);
create index idx_item_intbarcode on item (intbarcode);

/* Departments, each with up to forty sizes allowed in it (unused slots NULL),
   stored by size name ("M", "2XL") or as "001" for one-size items. Used when
   Use_Dept_Size is off. */
create table dept (
  department integer not null,
  Dept_Name  varchar(30),
  size01 varchar(4), size02 varchar(4), size03 varchar(4), size04 varchar(4), size05 varchar(4),
  size06 varchar(4), size07 varchar(4), size08 varchar(4), size09 varchar(4), size10 varchar(4),
  size11 varchar(4), size12 varchar(4), size13 varchar(4), size14 varchar(4), size15 varchar(4),
  size16 varchar(4), size17 varchar(4), size18 varchar(4), size19 varchar(4), size20 varchar(4),
  size21 varchar(4), size22 varchar(4), size23 varchar(4), size24 varchar(4), size25 varchar(4),
  size26 varchar(4), size27 varchar(4), size28 varchar(4), size29 varchar(4), size30 varchar(4),
  size31 varchar(4), size32 varchar(4), size33 varchar(4), size34 varchar(4), size35 varchar(4),
  size36 varchar(4), size37 varchar(4), size38 varchar(4), size39 varchar(4), size40 varchar(4),
  constraint pk_dept primary key (department)
);

/* Allowed sizes per department as rows: the size code carried by the barcode
   and the description shown for it. Used when Use_Dept_Size is on. */
create table dept_Size (
  dept         integer,
  size_numeric varchar(3),
  size_Desc    varchar(10)
);
create index idx_dept_size on dept_Size (dept, size_numeric);

/* Stock-take results: counted quantity per bay, item, size and department.
   A bay with rows here has been counted. */
create table stock_take (
  Location    varchar(10),
  Item_Number bigint,
  Sise        varchar(10),
  Qty         integer,
  Department  integer
);
create index idx_stock_take_location on stock_take (Location);
/* The bay check compares upper(Location); this index serves it. */
create index idx_stock_take_upper_location on stock_take computed by (upper(Location));

/* Staging table of an upload; empty outside an upload's transaction. */
create table stock_count (
  Location    varchar(10),
  Item_Number bigint,
  Sise        varchar(10),
  Qty         integer,
  Department  integer
);

/* Workstations log in under their own user names. */
grant all on item to public;
grant all on dept to public;
grant all on dept_Size to public;
grant all on stock_take to public;
grant all on stock_count to public;

commit;
