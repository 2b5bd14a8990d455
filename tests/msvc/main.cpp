/* Prints, a line each: bytes.bin and the 0 after it, the empty embed, each
   row of the table (its size before gzip and its flags too), then the two
   libraries' embeds of the same name and the DLL's. */
#include "hexloom/bytes.h"
#include "hexloom/empty.h"
#include "hexloom/files.h"
#include "print.h"

extern "C" {
void print_one(void);
void print_two(void);
__declspec(dllimport) void print_dll(void);
}

int main(void)
{
    size_t i;

    print(bytes, bytes_size + 1);
    print(empty, empty_size);
    for (i = 0; i < files_count; i++) {
        printf("%s %u %u ", files[i].path, static_cast<unsigned>(files[i].original_size), files[i].flags);
        print(files[i].data, files[i].size);
    }
    print(files_find("two.bin")->data, files_find("two.bin")->size);
    print_one();
    print_two();
    print_dll();
    return 0;
}
