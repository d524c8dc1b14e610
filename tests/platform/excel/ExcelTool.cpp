// Drives the workbook layer from a JSON description, as the export drives it,
// so that the Python tests can check the files with an independent reader.
//
//   excel_tool SPEC.json
//
// SPEC: {"file": PATH, "sheet": NAME, "overwrite": BOOL,
//        "styles": {KEY: {"bold", "fore": "RRGGBB", "back": "RRGGBB",
//                         "align": "left"|"center"|"right", "format": CODE, "border"}},
//        "block": [[CELL, ...], ...]  or  "generate": {"rows": N, "cols": M},
//        "widths": {COL: CHARS}, "widthsTwips": {COL: TWIPS}, "hidden": [COL, ...],
//        "insert": [[FIRST, COUNT], ...], "cells": [[ROW, COL, VALUE, STYLE?], ...],
//        "borders": [[ROW1, COL1, ROW2, COL2], ...], "freeze": FIRST_SCROLLING_ROW,
//        "printTitles": [FIRST, LAST], "links": [[ROW, COL, PATH], ...]}
// CELL: null, a number, a text, or {"v": number or text, "s": STYLE}.
// The file is opened when it exists, else created. The sheet of that exact name
// is the target when "overwrite" is set; otherwise a sheet is added (the one
// sheet of a new workbook is renamed). The steps run in the order above; a link
// that fails prints "link error N: ..." and stops the links, as the export does.
// Any other failure prints "error N: DESCRIPTION" and exits with 1.

#include "platform/excel/SheetRules.h"
#include "platform/excel/Workbook.h"
#include "platform/vb/VbError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <map>

namespace {

excel::CellStyle styleFrom(const QJsonObject& o) {
    excel::CellStyle s;
    s.bold = o.value("bold").toBool();
    if (o.contains("fore")) s.foreRgb = o.value("fore").toString().toUInt(nullptr, 16);
    if (o.contains("back")) s.backRgb = o.value("back").toString().toUInt(nullptr, 16);
    const QString align = o.value("align").toString();
    s.align = align == "left"     ? excel::HAlign::Left
              : align == "center" ? excel::HAlign::Center
              : align == "right"  ? excel::HAlign::Right
                                  : excel::HAlign::General;
    s.numberFormat = o.value("format").toString();
    s.border = o.value("border").toBool();
    return s;
}

struct Styles {
    excel::StyleTable* table;
    QJsonObject specs;
    excel::StyleId operator()(const QJsonValue& key) const {
        if (!key.isString()) return 0;
        return table->intern(styleFrom(specs.value(key.toString()).toObject()));
    }
};

excel::CellBlock blockFrom(const QJsonObject& spec) {
    if (spec.contains("generate")) {
        // A report-like block: two label columns, the rest numbers with grouping.
        const QJsonObject g = spec.value("generate").toObject();
        const int rows = g.value("rows").toInt(), cols = g.value("cols").toInt();
        excel::CellBlock block(rows, cols);
        excel::CellStyle number;
        number.numberFormat = QStringLiteral("#,###");
        const excel::StyleId style = block.styles().intern(number);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if (c < 2)
                    block.setText(r, c, QStringLiteral("Label %1-%2").arg(r % 97).arg(c));
                else
                    block.setNumber(r, c, double((r * 31 + c * 7) % 100000) + 0.25 * (c % 4), style);
            }
        return block;
    }
    const QJsonArray rows = spec.value("block").toArray();
    int cols = 0;
    for (const QJsonValue& row : rows)
        cols = std::max(cols, int(row.toArray().size()));
    excel::CellBlock block(int(rows.size()), cols);
    const Styles styles{&block.styles(), spec.value("styles").toObject()};
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        for (int c = 0; c < row.size(); ++c) {
            QJsonValue v = row[c];
            excel::StyleId style = 0;
            if (v.isObject()) {
                style = styles(v.toObject().value("s"));
                v = v.toObject().value("v");
            }
            if (v.isDouble())
                block.setNumber(r, c, v.toDouble(), style);
            else if (v.isString())
                block.setText(r, c, v.toString(), style);
            else
                block.setEmpty(r, c, style);
        }
    }
    return block;
}

void run(const QJsonObject& spec) {
    const QString file = spec.value("file").toString();
    const QString name = spec.value("sheet").toString();
    std::unique_ptr<excel::Workbook> book =
        QFileInfo::exists(file) ? excel::Workbook::Open(file) : excel::Workbook::Create();
    excel::Worksheet* sheet = nullptr;
    if (book->IsNew()) {
        sheet = &book->Item(0);
        sheet->SetName(name);
    } else if ((sheet = book->Find(name))) {
        if (!spec.value("overwrite").toBool())
            throw vb::VbError(1, "the sheet exists and overwrite is not set");
    } else {
        sheet = &book->Add();
        sheet->SetName(name);
    }
    excel::SheetContent& content = sheet->Content();
    if (spec.contains("block") || spec.contains("generate")) content.pasteBlock(blockFrom(spec));
    const Styles styles{&content.styles(), spec.value("styles").toObject()};
    const QJsonObject widths = spec.value("widths").toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        content.setColumnWidth(it.key().toInt(), it->toDouble());
    const QJsonObject twips = spec.value("widthsTwips").toObject();
    for (auto it = twips.begin(); it != twips.end(); ++it)
        content.setColumnWidth(it.key().toInt(), excel::ColumnWidthFromTwips(it->toInt()));
    for (const QJsonValue& col : spec.value("hidden").toArray())
        content.setColumnHidden(col.toInt(), true);
    for (const QJsonValue& insert : spec.value("insert").toArray())
        content.insertRows(insert[0].toInt(), insert[1].toInt());
    for (const QJsonValue& cell : spec.value("cells").toArray()) {
        const QJsonArray c = cell.toArray();
        if (c[2].isDouble())
            content.setNumber(c[0].toInt(), c[1].toInt(), c[2].toDouble(), styles(c[3]));
        else
            content.setText(c[0].toInt(), c[1].toInt(), c[2].toString(), styles(c[3]));
    }
    for (const QJsonValue& b : spec.value("borders").toArray())
        content.setBorders(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
    if (spec.contains("freeze")) content.freezeRows(spec.value("freeze").toInt());
    if (spec.contains("printTitles")) {
        const QJsonArray t = spec.value("printTitles").toArray();
        content.setPrintTitleRows(t[0].toInt(), t[1].toInt());
    }
    try {
        for (const QJsonValue& link : spec.value("links").toArray())
            content.addLink(link[0].toInt(), link[1].toInt(), link[2].toString());
    } catch (const vb::VbError& e) {
        std::printf("link error %d: %s\n", e.Number, qPrintable(e.Description));
    }
    book->Save(file);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: excel_tool SPEC.json\n");
        return 2;
    }
    QFile specFile(QString::fromLocal8Bit(argv[1]));
    if (!specFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    try {
        run(QJsonDocument::fromJson(specFile.readAll()).object());
    } catch (const vb::VbError& e) {
        std::printf("error %d: %s\n", e.Number, qPrintable(e.Description));
        return 1;
    }
    return 0;
}
