#pragma once
// The SQLite module "tallyon_dbf" that offers a catalog's dBase tables as
// virtual tables (see DbfCatalog.h for what the tables do).

struct sqlite3_module;

namespace ado {

// The module, registered once per connection with the catalog as its client data.
const sqlite3_module& DbfModule();

} // namespace ado
