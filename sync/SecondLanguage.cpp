/*
 * Turns UTF-8 bytes into text and reports whether the clipping table's code page can hold it.
 */
#include "sync/SecondLanguage.h"

#include "platform/dbase/CodePage.h"

#include <QStringDecoder>

namespace brevio {

ConvertedText ConvertFromUtf8(const QByteArray& bytes, const dbase::TextCodec& codec) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The error flag is meaningful only after the assignment above, which runs the decoding.
    if (utf8.hasError()) return {codec.decode(bytes.constData(), bytes.size()), false};
    const QByteArray stored = codec.encode(text);
    // A round trip through the code page finds characters it lacks; the text returned keeps them
    // even then.
    const bool whole = codec.decode(stored.constData(), stored.size()) == text;
    return {text, whole};
}

ConvertedText strconvert(const QByteArray& text, int code, const dbase::TextCodec& codec) {
    if (code != 11) return {codec.decode(text.constData(), text.size()), false};
    return ConvertFromUtf8(text, codec);
}

bool isDLLAvailable(const QString& name) {
    return name.compare(QLatin1String("zentio-dll"), Qt::CaseInsensitive) == 0;
}

} // namespace brevio
