#include "report/Forms.h"

#include "report/WindowHost.h"

#include <algorithm>

Form::~Form() {
    Forms::Remove(this);
}

namespace {
std::vector<Form*>& loaded() {
    // Never destroyed: default instances of windows outlive every other static at exit.
    static auto* forms = new std::vector<Form*>;
    return *forms;
}
bool g_ended = false;
} // namespace

namespace Forms {
int Count() {
    return int(loaded().size());
}
Form* At(int index) {
    return index >= 0 && index < Count() ? loaded()[size_t(index)] : nullptr;
}
int IndexOf(const Form* form) {
    auto& v = loaded();
    auto it = std::find(v.begin(), v.end(), form);
    return it == v.end() ? -1 : int(it - v.begin());
}
void Add(Form* form) {
    if (IndexOf(form) < 0) loaded().push_back(form);
}
void Remove(Form* form) {
    auto& v = loaded();
    v.erase(std::remove(v.begin(), v.end(), form), v.end());
}
void Clear() {
    loaded().clear();
}
} // namespace Forms

void EndProgram() {
    if (!g_ended) {
        g_ended = true;
        CurrentWindowHost().ProgramEnding();
    }
    throw ProgramEnded{};
}

bool ProgramHasEnded() {
    return g_ended;
}

void ResetProgramEnded() {
    g_ended = false;
}
