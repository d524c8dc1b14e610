#pragma once
// How a routine with its own handler shows the error that reached it:
// "Error ", its number, a line break (CR LF) and its description, OK only,
// no icon.

#include <QString>

namespace vb {
class VbError;
}

QString NumberedErrorText(const vb::VbError& error);
void ShowNumberedError(const vb::VbError& error);
