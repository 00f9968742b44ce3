#pragma once
// Fuzz inputs as the stored (not deflated) controller of a Symbian 9 SIS
// file with an empty data area, so that the controller walks are reached
// without a valid deflate stream.

#include "sis/sisx/writer/SisxWriter.h"

#include <QByteArray>

namespace fuzzsisx {

inline QByteArray wrapStored(const QByteArray &controller)
{
    namespace w = sisx::writer;
    const QByteArray contents = w::field(sisx::TContents, w::encodeCompressed(controller, false) + w::encodeData({}));
    return w::u32(0x10201A7A) + w::u32(0) + w::u32(1) + w::u32(0) + contents;
}

} // namespace fuzzsisx
