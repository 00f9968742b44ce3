// libFuzzer target of signsis's list and unsign paths. The first input
// byte picks how the rest is fed: bit 0 as a whole file or wrapped as the
// stored controller of a SIS file (so that the chain walk is reached
// without a valid deflate stream); bit 1 has the file's last chain repeated
// (the byte's upper six bits times 17, up to past the cap on chains), so
// that files of many chains are listed and refused. Every file also goes
// through the reader's verdict that signing and unsigning ask for (a
// damaged data area refused): a file it takes stays taken once a chain is
// removed. Seeds: seeds.sh.
// Run: fuzz_signsis -max_total_time=900 corpus/

#include "SignsisTool.h"

#include "sis/sisx/signing/SisxSignatures.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "WrapStored.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using fuzzsisx::wrapStored;
using sisx::signing::SignedSisx;

namespace {

// The file with its last chain's field repeated `copies` more times.
QByteArray withCopiesOfLastChain(const QByteArray &file, int copies)
{
    const auto sis = SignedSisx::parse(file);
    if (!sis || sis->chains().empty() || copies == 0)
        return file;
    const sisx::signing::Chain &c = sis->chains().back();
    const QByteArray field = sis->controller().mid(c.fieldStart, c.fieldEnd - c.fieldStart);
    const QByteArray grown = sis->withChain(field.repeated(copies));
    // Within the caps the copies are read back as chains of their own.
    const auto back = SignedSisx::parse(grown);
    const std::size_t want = sis->chains().size() + std::size_t(copies);
    if ((back && want > sisx::signing::kMaxChains) || (back && back->chains().size() != want))
        abort();
    return grown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QByteArray file = (data[0] & 1) ? wrapStored(rest) : rest;
    if (data[0] & 2)
        file = withCopiesOfLastChain(file, (data[0] >> 2) * 17);

    bool ok = false;
    const QByteArray text = signsis::listing(file, &ok);
    auto sis = SignedSisx::parse(file);
    if (ok != sis.has_value() || (ok && !text.startsWith("\r\n")))
        abort();
    if (sis && sis->chains().size() > sisx::signing::kMaxChains)
        abort();
    // Unsigning takes one chain at a time and stays readable; the splice
    // never damages what the reader took whole.
    const bool whole = sis && !signsis::readerRefusal(file);
    for (int i = 0; i < 3 && sis && !sis->chains().empty(); ++i) {
        const std::size_t before = sis->chains().size();
        const QByteArray fewer = sis->withoutLastChain();
        sis = SignedSisx::parse(fewer);
        if (!sis || sis->chains().size() != before - 1)
            abort();
        if (whole && signsis::readerRefusal(fewer))
            abort();
    }
    return 0;
}
