/* A unit of the program's own, with nothing embedded. */
const char *word(void);

const char *word(void)
{
    return "words";
}
