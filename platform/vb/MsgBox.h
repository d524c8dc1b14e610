#pragma once
// Message boxes and input boxes with the runtime's arguments and return codes.
// Every one goes through one replaceable sink: the program installs a Qt dialog
// sink, the tests a recorder, the headless probe a sink that writes to stderr.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vb {

// Buttons (low nibble), icon, default button: combined with |.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7
};

inline int ButtonsOf(int style) {
    return style & 0x0F;
}
inline int IconOf(int style) {
    return style & 0xF0;
}
// "critical", "question", "exclamation", "information" or "none".
QString IconName(int style);

struct MessageRequest {
    QString prompt; // as given: CR LF kept
    int style = vbOKOnly;
    QString title; // never empty: the program's title when the caller gave none
};

struct InputRequest {
    QString prompt;
    QString title;
    QString defaultText;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual int messageBox(const MessageRequest& request) = 0;
    // std::nullopt for Cancel (the runtime then returns "").
    virtual std::optional<QString> inputBox(const InputRequest& request) = 0;
};

// The sink in use; a stderr sink that answers with the default button when none was set.
MessageSink& CurrentMessageSink();
// Installs a sink (not owned); nullptr restores the stderr sink. Returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

// A rewrite of every prompt before the sink sees it (the report layer names the
// user's files in place of its private working copies); an empty one rewrites nothing.
void SetPromptFilter(std::function<QString(const QString&)> filter);

// The program's title: the default title of message and input boxes.
void SetProgramTitle(const QString& title);
QString ProgramTitle();

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
QString InputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});

// The answers of a style's buttons, in the order the box shows them
// (vbYesNoCancel: vbYes, vbNo, vbCancel); an unknown button set is OK alone.
std::vector<int> ButtonAnswers(int style);
// The 0-based default button (vbDefaultButton2 is 1); a default beyond the box's
// buttons falls back to the first, as the system's box does.
int DefaultButtonIndex(int style);
// The default button's answer for a style (what a box closed without choice would give).
int DefaultAnswer(int style);

// A sink that writes every box to stderr, one UTF-8 line each: "MSGBOX <icon> <title>: <text>"
// (CR, LF and tab written as \r, \n and \t), and answers with the default button;
// input boxes as "INPUTBOX <title>: <prompt>", answered with the proposed text.
class StderrMessageSink : public MessageSink {
public:
    int messageBox(const MessageRequest& request) override;
    std::optional<QString> inputBox(const InputRequest& request) override;
};

} // namespace vb
