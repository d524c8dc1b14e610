#include "report/NumberedError.h"

#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"

QString NumberedErrorText(const vb::VbError& error) {
    return QStringLiteral("Error ") + QString::number(error.Number) + QStringLiteral("\r\n") +
           error.Description;
}

void ShowNumberedError(const vb::VbError& error) {
    vb::MsgBox(NumberedErrorText(error), vb::vbOKOnly);
}
