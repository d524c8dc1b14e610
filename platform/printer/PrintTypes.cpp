#include "platform/printer/PrintTypes.h"

namespace printer {

Align AlignFromCode(int code) {
    switch (code) {
    case 7:
        return Align::Center;
    case 8:
        return Align::Right;
    default:
        return Align::Left;
    }
}

PenStyle PenStyleFromCode(int code) {
    return code >= 0 && code <= 5 ? PenStyle(code) : PenStyle::Solid;
}

} // namespace printer
