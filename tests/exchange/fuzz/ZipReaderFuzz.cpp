// Fuzz target of the zip reader: any bytes as an archive, with the opener's
// limits and with small ones.
#include "PackageFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tolvan::fuzz::zipReaderInput(data, size);
    return 0;
}
