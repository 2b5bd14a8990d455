/* Prints, a line each: bytes.bin and the 0 after it, the empty embed, each
   row of the table (its size before gzip and its flags too), then the two
   libraries' embeds of the same name and the DLL's. Members named like the
   embeds keep their meaning; data, which nothing uses, is not in the
   program. */
/* The table's rows and a struct, each with a member named like an embed,
   before the embeds' headers, which a macro of the name would then break. */
#include "hexloom/files.h"
#include "print.h"
#include "view.h"

#include "hexloom/bytes.h"
#include "hexloom/data.h"
#include "hexloom/empty.h"

extern "C" {
void print_one(void);
void print_two(void);
__declspec(dllimport) void print_dll(void);
}

int main(void)
{
    size_t i;
    const view v = {bytes, bytes_size + 1};

    print(v.bytes(), v.bytes_size());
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
