// Prints each embedded file as "<label> <size>: <bytes in hex>".
#include <cstddef>
#include <cstdio>

#include "hexloom/blob.h"
#include "hexloom/pages.h"

#include "frag.inc"

const char *word();

namespace
{

void show(const char *label, const unsigned char *data, std::size_t size)
{
    std::printf("%s %lu:", label, static_cast<unsigned long>(size));
    for (std::size_t i = 0; i < size; i++) {
        // Zero-padded to two digits: bytes 10 and 255 print as " 0a ff"; an empty file prints only
        // its label and "0:".
        std::printf(" %02x", data[i]);
    }
    std::printf("\n");
}

} // namespace

int main()
{
    show("blob", blob, blob_size);
    for (std::size_t i = 0; i < pages_count; i++) {
        show(pages[i].path, pages[i].data, pages[i].size);
    }
    show("fragment", bin_data, sizeof bin_data);
    // The word comes from a unit that embeds nothing, so this line stays put when embedded bytes
    // change.
    std::printf("%s\n", word());
    return 0;
}
