// A row of the pending notifications as the resend reads it: opened when sealed, then taken
// only when it holds a notification record the link can send as it stands.
#pragma once

#include <string>

namespace SsaStoredRow {

// Opens row (sealed: its check must match, or it is an earlier version's row without one; in
// clear: as it is) into record and checks the record: its type one of the two record types,
// then a 16-character identifier and the type's length placeholder ("***" or, as a store keeps
// it, "****"; "&&&"), then at least one more field, every field closed by ';', and not longer
// than the longest record the link sends (a longer one gets the store's own reason,
// Server::SSA_OVER_LENGTH_REASON). A row sealed without a check must moreover open to a
// whole record as the record builders write it (printable, the identifier 'X' and digits, every
// body field in its place and form, SsaRecordText.h), since nothing else tells a damaged block
// from the record. Null when the record can be sent; otherwise a short English reason, record
// empty.
const char* read(const std::string& row, std::string& record);

}  // namespace SsaStoredRow
