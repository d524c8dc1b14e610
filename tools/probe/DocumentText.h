#pragma once
// A print document as text, line by line: what the probe prints for a banded
// report and what its tests read.

#include <QString>
#include <QStringList>

namespace printer {
class PrintDocument;
}

namespace documenttext {

// The printed lines of a page in reading order (top to bottom): the texts
// that share a line's top, left to right, joined by tabs, with tab, CR and LF
// inside a text written as \t, \r and \n.
QStringList PageLines(const printer::PrintDocument& doc, int page);

} // namespace documenttext
