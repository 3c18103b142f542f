/* A .COM program: one 64 KiB segment, the program segment prefix (PSP) at
   offset 0 and the file's bytes from 100h on, followed by .bss and the
   stack, which the file does not hold. Linked to ELF, so that unused sections
   can be dropped, and then copied out as a flat image. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain takes well under 1 KiB (-fstack-usage); interrupt
   handlers and resident programs also run on the stack they find. */
STACK_SIZE = 4096;

/* In the PSP: the segment past the memory DOS gave, and the command tail. */
dos_memory_end = 0x02;
dos_command_tail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Start-up runs no constructors: there must be none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "a static object needs a constructor, which start-up does not run")
  __image_end = .;

  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; }
  .stack (NOLOAD) : { . = ALIGN(16); . += STACK_SIZE; __stack_top = .; }
  dos_paragraphs = (__stack_top + 15) >> 4;
  /* Below the segment's end: a push wraps SP alone, and ESP would leave it. */
  ASSERT(__stack_top < 0x10000, "image, .bss and stack do not fit one 64 KiB segment")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}
