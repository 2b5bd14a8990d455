/* Reads every embed. On the host it writes each to <name>.out in its
   working directory, the script's gzip stream too, for the test to
   compare; on the target it only adds their bytes up, so that the link
   keeps what is used. */
#include <stddef.h>
#include <stdio.h>

#include "hexloom/big.h"
#include "hexloom/cert.h"
#include "hexloom/font.h"
#include "hexloom/scripts.h"
#include "hexloom/version.h"
#include "hexloom/www.h"

/* On the AVR the embeds are in program memory, read through avr-gcc's
   __flash. */
#ifdef __AVR__
#define ROM __flash
#else
#define ROM
#endif

static unsigned long sum(const ROM unsigned char *data, size_t size)
{
    unsigned long total = 0;
    size_t i;

    for (i = 0; i < size; i++)
        total += data[i];
    return total;
}

#define OVERREAD2(name) name[name##_size]
#define OVERREAD(name) OVERREAD2(name)

#ifdef FIRMWARE_TARGET
int main(void)
{
    unsigned long total = sum(cert, cert_size) + sum(font, font_size) + sum(big, big_size) +
                          sum(version, version_size);
    size_t i;

    for (i = 0; i < www_count; i++)
        total += sum(www[i].data, www[i].size);
    total += sum(scripts_find("js/app.js")->data, scripts_find("js/app.js")->size);
    return (int)(total & 0x7f);
}
#else
static int put(const char *name, const unsigned char *data, size_t size)
{
    char path[64];
    FILE *f;

    sprintf(path, "%s.out", name);
    f = fopen(path, "wb");
    if (f == NULL || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        return 1;
    return 0;
}

int main(void)
{
    const struct hexloom_file *js = scripts_find("js/app.js");
    const struct hexloom_file *page = www_find("index.html");
    const struct hexloom_file *css = www_find("css/site.css");

#ifdef FIRMWARE_OVERREAD
    /* One byte past the end of an embed without NUL. */
    printf("%d\n", OVERREAD(FIRMWARE_OVERREAD));
#endif
    if (js == NULL || js->flags != HEXLOOM_FILE_GZIP || page == NULL ||
        page->flags != HEXLOOM_FILE_GZIP || css == NULL || css->flags != 0 ||
        cert[cert_size] != 0 || (size_t)font % 4 != 0 || sum(big, big_size) == 0)
        return 2;
    printf("%s %lu %lu\n", js->path, (unsigned long)js->size, (unsigned long)js->original_size);
    return put("app.js.gz", js->data, js->size) || put("index.html.gz", page->data, page->size) ||
           put("cert", cert, cert_size) || put("font", font, font_size) ||
           put("big", big, big_size) || put("version", version, version_size) ||
           put("css", css->data, css->size);
}
#endif
