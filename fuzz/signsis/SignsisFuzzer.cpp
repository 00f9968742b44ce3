// libFuzzer target of signsis's list and unsign paths. The first input
// byte picks how the rest is fed: as a whole file, or wrapped as the
// stored controller of a SIS file (so that the chain walk is reached
// without a valid deflate stream). Run: fuzz_signsis -max_total_time=600 corpus/

#include "SignsisTool.h"

#include "sis/sisx/signing/SisxSignatures.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "WrapStored.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using fuzzsisx::wrapStored;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray file = (data[0] & 1) ? wrapStored(rest) : rest;

    bool ok = false;
    signsis::listing(file, &ok);
    auto sis = sisx::signing::SignedSisx::parse(file);
    if (ok != sis.has_value())
        abort();
    // Unsigning until no chain is left must end and stay readable.
    for (int i = 0; sis && !sis->chains().empty(); ++i) {
        const std::size_t before = sis->chains().size();
        sis = sisx::signing::SignedSisx::parse(sis->withoutLastChain());
        if (!sis || sis->chains().size() != before - 1 || i > 10000)
            abort();
    }
    return 0;
}
