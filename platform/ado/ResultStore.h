#pragma once
// The rows of a record set in memory: one small cell per value (a number, or
// the place of its bytes in one shared buffer), so that a large result costs
// no allocation per value. QVariants are made only when a value is read.
// Columns marked mostlyZero (they follow all the others) keep only the cells
// that are not 0: a wide table of mostly empty sums (the pivot's) costs what
// its values take, not rows x columns.

#include "platform/ado/AdoTypes.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace ado {

class ConnectionImpl;

class ResultStore {
public:
    struct Column {
        QString name;
        int type = adEmpty;
        long definedSize = 0;
        int precision = 0;
        int scale = 0;
        bool mostlyZero = false; // a number column whose cells are 0 until set
    };
    enum class Kind : std::uint8_t { Null, Int, Real, Text, Blob };
    struct Cell {
        Kind kind = Kind::Null;
        std::uint32_t length = 0;
        union {
            std::int64_t i;
            double d;
            std::uint64_t offset;
        } v{0};
    };

    // Reads every row of a prepared statement. Columns take their types from
    // the declared column types where SQLite knows them, else from their values.
    static std::unique_ptr<ResultStore> read(ConnectionImpl& conn, sqlite3_stmt* stmt, const QString& sql);

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return m_rows; }
    const Column& column(int col) const { return m_columns[static_cast<size_t>(col)]; }
    // Before any row exists; a mostlyZero column only after the others.
    void addColumn(const Column& column);
    int columnIndex(const QString& name) const; // case-insensitive, first match; -1 when none

    int appendRow();
    void removeLastRow();
    // Replaces a row with the current row of a statement that has the same columns.
    void readRow(int row, sqlite3_stmt* stmt);

    // Rows made by a reader of our own (GroupedScan.h): cells stored one by one,
    // then the columns that `declared` does not mark typed from their values,
    // as read() types them.
    void setInt(int row, int col, std::int64_t value);
    void setReal(int row, int col, double value);
    void setText(int row, int col, QByteArrayView utf8);
    void finishTypes(const std::vector<bool>& declared, bool foxPro) { inferTypes(declared, foxPro); }

    const Cell& cell(int row, int col) const {
        return col < m_denseColumns ? m_cells[index(row, col)] : sparseCell(row, col);
    }
    QByteArrayView bytes(const Cell& cell) const {
        const std::uint64_t buffer = cell.v.offset >> kBufferShift;
        const std::string& text = buffer == 0 ? m_arena : m_buffers[static_cast<size_t>(buffer - 1)];
        return {text.data() + (cell.v.offset & kOffsetMask), static_cast<qsizetype>(cell.length)};
    }

    // Rows written on several threads: appendRows adds `rows` rows of Null
    // cells and `writers` text buffers; writer w (0 ..) then sets cells of rows
    // no other writer sets, its texts going to buffer w, at the same time as
    // the others. Only numbers and text; mostlyZero columns are not for writers.
    int appendRows(int rows, int writers);
    void writeInt(int row, int col, std::int64_t value) { setInt(row, col, value); }
    void writeReal(int row, int col, double value) { setReal(row, col, value); }
    // Returns where in the writer's buffer the text went, for writeTextAgain.
    std::uint64_t writeText(int writer, int row, int col, QByteArrayView utf8);
    // The same text once more, for a value that repeats: no bytes are added.
    void writeTextAgain(int writer, int row, int col, std::uint64_t at, std::uint32_t length);

    // The value as the field's type gives it (see Field::Value).
    QVariant value(int row, int col) const;
    long actualSize(int row, int col) const;

    // A value assigned to a field, converted to what the column stores; raises
    // 3421 when it does not fit (text too long, no number where one is needed).
    QVariant normalize(int col, const QVariant& value) const;
    // Stores a normalized value.
    void set(int row, int col, const QVariant& normalized);

    // Orders two rows by one column: Null first, numbers by value, text and
    // bytes by their code points.
    int compare(int rowA, int rowB, int col) const;

private:
    struct SparseCell {
        int col;
        Cell cell;
    };
    size_t index(int row, int col) const {
        return static_cast<size_t>(row) * static_cast<size_t>(m_denseColumns) + static_cast<size_t>(col);
    }
    const Cell& sparseCell(int row, int col) const;
    // The cell to write, made when a mostlyZero column has none yet.
    Cell& writable(int row, int col);
    void setText(Cell& cell, const char* data, size_t size, Kind kind);
    void fillFrom(Cell& cell, sqlite3_stmt* stmt, int col);
    void inferTypes(const std::vector<bool>& declared, bool foxPro);

    std::vector<Column> m_columns;
    int m_denseColumns = 0;                        // the columns before the first mostlyZero one
    std::vector<Cell> m_cells;                     // rows x m_denseColumns
    std::vector<std::vector<SparseCell>> m_sparse; // by row, by column: the cells that were set
    std::string m_arena;
    // A text's offset names its buffer in its top bits: 0 the arena, w + 1 writer w's.
    static constexpr int kBufferShift = 48;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kBufferShift) - 1;
    std::vector<std::string> m_buffers;
    int m_firstWriterBuffer = 0; // of the writers of the last appendRows
    int m_rows = 0;
};

// The type, size, precision and scale a declared column type stands for
// ("CHAR(20)" -> adChar, 20); false for a type this layer does not declare.
bool TypeFromDeclaration(const QString& declaration, ResultStore::Column& column);

} // namespace ado
