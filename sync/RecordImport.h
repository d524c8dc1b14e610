#pragma once
// The record import: a record file of ClipCsvRecord lines fetched into a
// working file, each usable line mapped onto a clipping record and stored by
// InsertNew, every new record entered into Sync_Log, the new records counted.
//
// ClipCsvRecord: ";"-separated fields, never quoted, blanks around each dropped;
// a line of fewer than 41 fields is skipped. By position: 3 cntry, 4 sdat
// (dd/mm/yyyy), 5 bcode, 7 pg, 8 nbpg, 9 siz, 10 phsz, 11 pgpos, 12 col, 13
// pgdet, 14 sub, 16 art, 18 lan, 19 val, 20 spc, 21-24 grps1-4, 25 sdatupl
// (dd/mm/yyyy hh:mm:ss), 29 fn, 38 med_cd, 41 fn_all, 44 a_title (UTF-8), 45
// summary, 46 a_summary (UTF-8); the other positions are not read.

#include "sync/MyDataSet.h"

#include <QByteArray>
#include <QString>

namespace brevio {

struct SyncContext;
class Updata;

// The second-language texts: the window decodes them from UTF-8; the unattended
// run converts them when ARABIC_TITLE is 1 and blanks them otherwise.
enum class TextVariant { Window, Unattended };

struct ImportResult {
    int count = 0;
    bool arrived = false;
};

class RecordImport {
public:
    RecordImport(SyncContext& context, MyDataSet& dataSet, Updata& library)
        : m_context(context), m_dataSet(dataSet), m_library(library) {}

    // `localFolder`: the address is a file of the folder source, copied rather than fetched.
    ImportResult run(const QString& address, bool localFolder, const QString& workFile, int userId,
                     int groupId, TextVariant variant);
    // Imports the lines of a file already in place.
    int importFile(const QString& workFile, int userId, int groupId, TextVariant variant);

    // One line onto a blank record; false for a line of fewer than 41 fields.
    bool mapLine(const QByteArray& line, ArtRecord& record, int userId, int groupId,
                 TextVariant variant) const;
    // The Sync_Log rows of a new record (the step after InsertNew's 999).
    void logNewRecord(const ArtRecord& record);

private:
    SyncContext& m_context;
    MyDataSet& m_dataSet;
    Updata& m_library;
};

} // namespace brevio
