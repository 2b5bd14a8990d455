/* The stand-in's start of a console program, where MSVC's runtime would
   start it: main, then msvcrt's exit, which flushes stdout. The programs
   take no arguments. */
int main(void);
void __cdecl exit(int status);

void hexloom_stand_in_entry(void)
{
    exit(main());
}
