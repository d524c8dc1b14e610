#pragma once
// The program's windows as the runtime sees them: every loaded window is in the
// Forms collection in the order of loading, and ending the program closes them
// all and runs no further event.

#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"

#include <QSize>
#include <QString>
#include <vector>

class Form {
public:
    virtual ~Form();
    virtual QString FormName() const = 0;
    // Unload <form>.
    virtual void Unload() = 0;
    // The outer width and height in twips (an owner centres its dialogs by them).
    virtual QSize SizeTwips() const { return {}; }
};

namespace Forms {
// The loaded windows, in the order of loading (0-based here).
int Count();
Form* At(int index);
int IndexOf(const Form* form); // -1 when not loaded
void Add(Form* form);          // a window that loads
void Remove(Form* form);       // a window that unloads
void Clear();                  // tests: forget every window
} // namespace Forms

// Thrown by EndProgram to leave the event being handled; caught only by RunEvent.
struct ProgramEnded {};

// End: every window closes, and no further event runs.
[[noreturn]] void EndProgram();
bool ProgramHasEnded();
// Tests and a second run in one process start again.
void ResetProgramEnded();

// Runs one event handler of a window. Once the program has ended nothing runs;
// an EndProgram inside ends the event quietly; an error that no handler of the
// program caught is shown with its description (critical icon).
template <class F> void RunEvent(F&& handler) {
    if (ProgramHasEnded()) return;
    try {
        handler();
    } catch (const ProgramEnded&) {
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}
