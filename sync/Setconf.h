#pragma once
// setconf: the program's named configuration values. They come from the file
// "breviosync.ini" in the working folder, one NAME=value line per value (no
// section heading needed; a heading, blank lines and lines beginning with ';'
// or '#' are passed over). Names are matched without regard to case. A value
// that the file does not give makes the first routine that reads it fail.
//
// The names: Datapath, app_title, SYNC_FROM, DATA_ACS, DATA_FLD, WEBIMG,
// ImgPath, SY_IMG, IMGSYNCFROM, OVER_WRITE_DATA, ARABIC_TITLE.

#include <QDate>
#include <QHash>
#include <QString>

namespace brevio {

class Setconf {
public:
    static constexpr const char* kFileName = "breviosync.ini";

    // Reads the values of a configuration file; a missing file gives none.
    void load(const QString& path);
    bool has(const QString& name) const;
    // The value; error 12 "Variable 'NAME' is not found." when there is none.
    QString value(const QString& name) const;
    void set(const QString& name, const QString& value);

    // Typed readings of a value, as the routines that read them take it.
    bool isTrue(const QString& name) const; // "TRUE", trimmed, any case
    QDate date(const QString& name) const;  // dd/mm/yyyy; an empty date when it does not read
    double number(const QString& name) const;

private:
    QHash<QString, QString> m_values; // by upper-case name
};

} // namespace brevio
