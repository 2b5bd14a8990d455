# A bare-metal ATmega328P firmware build with Debian's gcc-avr and
# avr-libc: C only, avr-libc's start files and avr-ld's own linker script,
# which puts .rodata in RAM (2 KiB on this part) and .progmem* in flash.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR avr)
set(CMAKE_C_COMPILER avr-gcc)
set(CMAKE_CXX_COMPILER avr-g++)
set(CMAKE_C_FLAGS_INIT "-mmcu=atmega328p")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mmcu=atmega328p")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
