/* dolvenix_embed_incbin.h: the array of DOLVENIX_EMBED_INCBIN, which
   dolvenix_embed.h includes with its names and options defined. Written
   from the object format's template, as every assembler source of the
   embedding is: build the target dolvenix_incbin_header to write it again.

   The file, its final 0, the local label 9 after it, and the count up to
   the 0. The string holds .incbin as one word, as a tool that caches
   compilations looks for it, and then compiles the file each time. In the
   string a " is written \\042 and a \ \\134 (the assembler reads the escape). */
__asm__(
#if (defined(__ELF__)) && defined(DOLVENIX_EMBED_CONST)
  ".pushsection .rodata." DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_NAME) ",\"a\",%progbits\n"
#endif
#if (defined(__ELF__)) && !defined(DOLVENIX_EMBED_CONST)
  ".pushsection .data." DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_NAME) ",\"aw\",%progbits\n"
#endif
#if defined(__ELF__)
  ".globl " DOLVENIX_EMBED_ARRAY_SYMBOL_ "\n"
  ".hidden " DOLVENIX_EMBED_ARRAY_SYMBOL_ "\n"
  ".type " DOLVENIX_EMBED_ARRAY_SYMBOL_ ",%object\n"
#endif
#if (defined(__APPLE__) && defined(__MACH__)) && defined(DOLVENIX_EMBED_CONST)
  ".section __TEXT,__const\n"
#endif
#if (defined(__APPLE__) && defined(__MACH__)) && !defined(DOLVENIX_EMBED_CONST)
  ".section __DATA,__data\n"
#endif
#if defined(__APPLE__) && defined(__MACH__)
  ".globl " DOLVENIX_EMBED_ARRAY_SYMBOL_ "\n"
  ".private_extern " DOLVENIX_EMBED_ARRAY_SYMBOL_ "\n"
#endif
#if (defined(_WIN32) || defined(__CYGWIN__)) && defined(DOLVENIX_EMBED_CONST)
  ".section .rdata,\"dr\"\n"
#endif
#if (defined(_WIN32) || defined(__CYGWIN__)) && !defined(DOLVENIX_EMBED_CONST)
  ".data\n"
#endif
#if defined(_WIN32) || defined(__CYGWIN__)
  ".globl " DOLVENIX_EMBED_ARRAY_SYMBOL_ "\n"
#endif
#if defined(DOLVENIX_EMBED_ALIGN)
  ".balign " DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_ALIGN) "\n"
#endif
  DOLVENIX_EMBED_ARRAY_SYMBOL_ ":\n"
  ".incbin \"" DOLVENIX_EMBED_INCBIN "\"\n"
  ".byte 0\n"
  "9:\n"
#if defined(__ELF__)
  ".size " DOLVENIX_EMBED_ARRAY_SYMBOL_ ", . - " DOLVENIX_EMBED_ARRAY_SYMBOL_ "\n"
  ".popsection\n"
#endif
#if !defined(__ELF__)
  ".text\n"
#endif
#if defined(__ELF__)
  ".pushsection .rodata." DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_NAME) "_size,\"a\",%progbits\n"
  ".globl " DOLVENIX_EMBED_SIZE_SYMBOL_ "\n"
  ".hidden " DOLVENIX_EMBED_SIZE_SYMBOL_ "\n"
  ".type " DOLVENIX_EMBED_SIZE_SYMBOL_ ",%object\n"
#endif
#if defined(__APPLE__) && defined(__MACH__)
  ".section __TEXT,__const\n"
  ".globl " DOLVENIX_EMBED_SIZE_SYMBOL_ "\n"
  ".private_extern " DOLVENIX_EMBED_SIZE_SYMBOL_ "\n"
#endif
#if defined(_WIN32) || defined(__CYGWIN__)
  ".section .rdata,\"dr\"\n"
  ".globl " DOLVENIX_EMBED_SIZE_SYMBOL_ "\n"
#endif
  ".balign " DOLVENIX_EMBED_STRING_(__SIZEOF_SIZE_T__) "\n"
  DOLVENIX_EMBED_SIZE_SYMBOL_ ":\n"
  DOLVENIX_EMBED_SIZE_T_ " 9b - " DOLVENIX_EMBED_ARRAY_SYMBOL_ " - 1\n"
#if defined(__ELF__)
  ".size " DOLVENIX_EMBED_SIZE_SYMBOL_ ", " DOLVENIX_EMBED_STRING_(__SIZEOF_SIZE_T__) "\n"
  ".popsection\n"
#endif
#if !defined(__ELF__)
  ".text\n"
#endif
);
