// The binary preference reader: the input always carries the binary form's signature, so the
// mutations reach the structure checks and the object reader; then the same round trip as the XML
// form, in which the file stays binary.

#include "plist_round_trip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (!bytes.startsWith("bplist"))
        bytes.prepend("bplist00");
    fuzz::checkPlistRoundTrip(bytes);
    return 0;
}
