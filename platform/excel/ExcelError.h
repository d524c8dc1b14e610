#pragma once
// The workbook layer's failures: VbError 1004 (the number Excel gives an
// operation it refuses) with a description that names what was refused.

#include "platform/vb/VbError.h"

#include <QString>
#include <cstdint>

namespace excel {

constexpr std::int32_t kErrWorkbook = 1004;

[[noreturn]] void Fail(const QString& description);
// A file that is not an .xlsx workbook or is damaged; nothing was changed.
[[noreturn]] void FailDamaged(const QString& path, const QString& detail);

} // namespace excel
