// Fuzz target of the package opener after decryption: any bytes as the
// plaintext archive, as anyone holding an invite can seal them to the maker.
#include "PackageFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tolvan::fuzz::packageOpenInput(data, size);
    return 0;
}
