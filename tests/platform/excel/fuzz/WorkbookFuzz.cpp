// libFuzzer target for the package reader and editor. Byte 0 chooses the form
// of the rest: even, a file as it is; odd, the parts of a package, each a name
// length (1 byte), the name, a length (4 bytes, little-endian) and the bytes,
// stored into a zip archive here so that mutations reach the XML.
//
// The workbook is opened with small bounds, its first worksheet overwritten and
// a worksheet added, as the export does; only VbError may come out. The sheet
// the editor wrote must take a second overwrite without being called damaged:
// the editor never writes what it would refuse.

#include "platform/excel/Workbook.h"
#include "platform/vb/VbError.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <zip.h>

namespace {

QString workFolder() {
    static QString folder = [] {
        QByteArray base = QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm" : "/tmp";
        QByteArray pattern = base + "/tallyon-xlsx-fuzz-XXXXXX";
        char* made = ::mkdtemp(pattern.data());
        if (!made) std::abort();
        return QString::fromLocal8Bit(made);
    }();
    return folder;
}

const excel::PackageLimits kLimits{1u << 20, 4u << 20, 256};

bool writeRaw(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    return f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

void writeAssembled(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) std::abort();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t nameLength = data[at++];
        if (at + nameLength + 4 > size) break;
        const std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        std::size_t length = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8 |
                             std::size_t(data[at + 2]) << 16 | std::size_t(data[at + 3]) << 24;
        at += 4;
        length = std::min(length, size - at);
        zip_source_t* source = zip_source_buffer(zip, data + at, length, 0);
        at += length;
        const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(source);
            continue;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0) zip_discard(zip);
}

const QString kAdded = QStringLiteral("Fuzz report");

// Overwrites the worksheet `name` (the first one when empty) with a small
// report; false when there is none.
bool overwrite(const QString& from, const QString& to, const QString& name) {
    auto book = excel::Workbook::Open(from, kLimits);
    (void)book->SheetNames();
    excel::Worksheet* sheet =
        name.isEmpty() ? (book->Count() > 0 ? &book->Item(0) : nullptr) : book->Find(name);
    if (!sheet) return false;
    excel::SheetContent& content = sheet->Content();
    excel::CellBlock block(3, 3);
    excel::CellStyle bold;
    bold.bold = true;
    bold.numberFormat = QStringLiteral("#,###");
    const excel::StyleId style = block.styles().intern(bold);
    block.setText(0, 0, u"label");
    block.setNumber(1, 1, 1234.5, style);
    block.setText(2, 2, u"x_x0041_\x01");
    content.pasteBlock(std::move(block));
    content.insertRows(1, 1);
    content.insertRows(2, 1);
    content.setText(2, 1, u"Header", style);
    content.setBorders(2, 1, 2, 3);
    content.freezeRows(3);
    content.setPrintTitleRows(1, 2);
    content.setColumnWidth(2, 12.5);
    content.setColumnHidden(3, true);
    content.addLink(3, 1, QStringLiteral("/clips/a #1.pdf"));
    book->Save(to);
    return true;
}

void addSheet(const QString& from, const QString& to) {
    auto book = excel::Workbook::Open(from, kLimits);
    excel::Worksheet& sheet = book->Add();
    sheet.SetName(kAdded);
    excel::CellBlock block(2, 2);
    block.setText(0, 0, u"a");
    block.setNumber(1, 1, -0.5);
    sheet.Content().pasteBlock(std::move(block));
    sheet.Content().insertRows(1, 1);
    sheet.Content().setPrintTitleRows(1, 1);
    book->Save(to);
}

// The sheet the editor wrote can be overwritten again (the others are the
// input's own and may be as damaged as they came).
void mustStayReadable(const QString& written, const QString& name) {
    try {
        overwrite(written, written + QStringLiteral(".again"), name);
    } catch (const vb::VbError& e) {
        if (e.Description.contains(QStringLiteral("damaged"))) {
            std::fprintf(stderr, "the editor's own file is refused: %s\n", qPrintable(e.Description));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const QString dir = workFolder();
    const QString input = dir + QStringLiteral("/in.xlsx");
    const QString output = dir + QStringLiteral("/out.xlsx");
    if (data[0] % 2 == 0)
        writeRaw(input, data + 1, size - 1);
    else
        writeAssembled(input, data + 1, size - 1);

    try {
        if (overwrite(input, output, QString())) mustStayReadable(output, QString());
    } catch (const vb::VbError&) {
    }
    try {
        addSheet(input, output);
        mustStayReadable(output, kAdded);
    } catch (const vb::VbError&) {
    }
    return 0;
}
