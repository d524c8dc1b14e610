#include "platform/vb/MsgBox.h"

#include <cstdio>
#include <vector>

namespace vb {
namespace {
StderrMessageSink g_stderrSink;
MessageSink* g_sink = nullptr;
std::function<QString(const QString&)>& promptFilter() {
    static std::function<QString(const QString&)> filter;
    return filter;
}
QString& programTitle() {
    static QString title;
    return title;
}

QString escaped(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}
} // namespace

QString IconName(int style) {
    switch (IconOf(style)) {
    case vbCritical:
        return QStringLiteral("critical");
    case vbQuestion:
        return QStringLiteral("question");
    case vbExclamation:
        return QStringLiteral("exclamation");
    case vbInformation:
        return QStringLiteral("information");
    default:
        return QStringLiteral("none");
    }
}

MessageSink& CurrentMessageSink() {
    return g_sink ? *g_sink : g_stderrSink;
}

MessageSink* SetMessageSink(MessageSink* sink) {
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void SetPromptFilter(std::function<QString(const QString&)> filter) {
    promptFilter() = std::move(filter);
}

void SetProgramTitle(const QString& title) {
    programTitle() = title;
}
QString ProgramTitle() {
    return programTitle();
}

int MsgBox(const QString& prompt, int style, const QString& title) {
    const auto& filter = promptFilter();
    MessageRequest request{filter ? filter(prompt) : prompt, style, title.isEmpty() ? ProgramTitle() : title};
    return CurrentMessageSink().messageBox(request);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    const auto& filter = promptFilter();
    InputRequest request{filter ? filter(prompt) : prompt, title.isEmpty() ? ProgramTitle() : title,
                         defaultText};
    auto answer = CurrentMessageSink().inputBox(request);
    return answer ? *answer : QString();
}

std::vector<int> ButtonAnswers(int style) {
    switch (ButtonsOf(style)) {
    case vbOKCancel:
        return {vbOK, vbCancel};
    case vbAbortRetryIgnore:
        return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel:
        return {vbYes, vbNo, vbCancel};
    case vbYesNo:
        return {vbYes, vbNo};
    case vbRetryCancel:
        return {vbRetry, vbCancel};
    default:
        return {vbOK};
    }
}

int DefaultButtonIndex(int style) {
    const int index = (style >> 8) & 0x0F;
    return index < int(ButtonAnswers(style).size()) ? index : 0;
}

int DefaultAnswer(int style) {
    return ButtonAnswers(style)[size_t(DefaultButtonIndex(style))];
}

int StderrMessageSink::messageBox(const MessageRequest& request) {
    const QByteArray line = QStringLiteral("MSGBOX %1 %2: %3\n")
                                .arg(IconName(request.style), request.title, escaped(request.prompt))
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    return DefaultAnswer(request.style);
}

std::optional<QString> StderrMessageSink::inputBox(const InputRequest& request) {
    const QByteArray line =
        QStringLiteral("INPUTBOX %1: %2\n").arg(request.title, escaped(request.prompt)).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    return request.defaultText;
}

} // namespace vb
