#pragma once
// The second-language texts of a clipping record (title and summary), which
// the server sends in UTF-8: converted into the code page of the clipping
// table with the code-page tables of the dBase layer. This stands for the
// maker's text conversion component of the unattended mode as well: its
// conversion code 11 is this conversion, and the component is always there.

#include <QByteArray>
#include <QString>

namespace dbase {
class TextCodec;
}

namespace brevio {

struct ConvertedText {
    QString text;
    // false when the bytes were no UTF-8 (the text is then the bytes as read) or
    // when the code page lacks some of its characters
    bool converted = true;
};

ConvertedText ConvertFromUtf8(const QByteArray& bytes, const dbase::TextCodec& codec);

// The component's conversion: strconvert(text, 11).
ConvertedText strconvert(const QByteArray& text, int code, const dbase::TextCodec& codec);

// isDLLAvailable: whether a library can be loaded; the conversion component is
// part of the program.
bool isDLLAvailable(const QString& name);

} // namespace brevio
