#pragma once
// The error handler of the output windows' entry points: an error that
// reaches one is shown as a numbered error (report/NumberedError.h), and the
// normal pointer comes back.

#include "platform/vb/Cursor.h"
#include "platform/vb/VbError.h"
#include "report/NumberedError.h"

#include <QString>
#include <new>

template <class F> void RunReported(F&& handler) {
    try {
        handler();
    } catch (const vb::VbError& e) {
        vb::RestoreCursor();
        ShowNumberedError(e);
    } catch (const std::bad_alloc&) {
        vb::RestoreCursor();
        ShowNumberedError(vb::VbError(vb::err::OutOfMemory, QStringLiteral("Out of memory")));
    }
}
