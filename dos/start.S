// Start-up of a .COM program. DOS loads the file at offset 100h of one
// segment, with CS, DS, ES and SS all on it and the program segment prefix
// (PSP) below the file. It clears no memory, and sets SP to the top of the
// segment or of the memory it gave, whichever is lower, leaving the high half
// of ESP as it found it: the compiled code addresses the stack through ESP.
	.code16
	.section .text.start, "ax"
	.globl _start

// The compiler names the target processor i386 as a macro; here it is the
// assembler's name for it.
#undef i386

// FLAGS as the check reads it back. DOLVENIX_FLAGS_AS_ON=8086 or 286 makes it
// read as those processors give it, for the tests of the refusal: DOSBox
// emulates neither.
#if DOLVENIX_FLAGS_AS_ON == 8086
#define READ_FLAGS pushf; pop %ax; or $0xf000, %ax
#elif DOLVENIX_FLAGS_AS_ON == 286
#define READ_FLAGS pushf; pop %ax; and $0x0fff, %ax
#else
#define READ_FLAGS pushf; pop %ax
#endif

	// Up to dos_386_code, code that an 8086 runs: everything after it is
	// compiled for a 386, and on an earlier processor an invalid opcode is a
	// hang or a crash. The assembler refuses any later instruction here.
	.arch i8086
_start:
	cld
	// Bits 12 to 15 of FLAGS are always set on an 8086 (or 186), and bit 15
	// is always clear from the 286 on; bits 12 to 14 (IOPL and NT) cannot be
	// set on a 286 in real mode.
	pushf
	pop %cx
	READ_FLAGS
	and $0xf000, %ax
	cmp $0xf000, %ax
	je below_386
	mov %cx, %ax
	or $0x7000, %ax
	push %ax
	popf
	READ_FLAGS
	test $0x7000, %ax
	jz below_386
	push %cx
	popf

	// The memory DOS gave ends below the paragraph (16 bytes) whose number
	// the PSP holds; the image, .bss and stack need dos_paragraphs of it.
	mov dos_memory_end, %bx
	mov %cs, %ax
	sub %ax, %bx
	cmp $dos_paragraphs, %bx
	jb too_little_memory
	jmp dos_386_code

	// Either says so and ends with status 1: nothing compiled can run
	// without a 386, or without its stack and .bss (DOS's number 8 for too
	// little memory).
below_386:
	mov $below_386_end - below_386_text, %cx
	mov $below_386_text, %dx
	jmp refuse
too_little_memory:
	mov $too_little_memory_end - too_little_memory_text, %cx
	mov $too_little_memory_text, %dx
refuse:
	mov $0x4000, %ax
	mov $2, %bx
	int $0x21
	mov $0x4c01, %ax
	int $0x21

	.arch i386
	.globl dos_386_code
dos_386_code:
	mov $__bss_start, %di
	mov $__bss_end, %cx
	sub %di, %cx
	xor %al, %al
	rep stosb

	movl $__stack_top, %esp

	// Ctrl+C during a DOS call ends the run with status 1, not DOS's 0: the
	// text is cut. A critical error (a drive that is not ready) fails the call
	// (83), so that it is reported, instead of DOS asking the user whether to
	// abort, which would also end the run with 0. DOS puts both back at exit.
	mov $0x2523, %ax
	mov $break_pressed, %dx
	int $0x21
	mov $0x2524, %ax
	mov $critical_error, %dx
	int $0x21

	calll dos_arguments
	pushl $dos_argv
	pushl %eax
	calll main
	mov $0x4c, %ah
	int $0x21

break_pressed:
	mov $0x4c01, %ax
	int $0x21

critical_error:
	mov $3, %al
	iret

	// After the code: the texts are not instructions.
below_386_text:
	.ascii "ERR: cannot run below a 386"
below_386_end:
too_little_memory_text:
	.ascii "ERR: cannot run 8"
too_little_memory_end:

	// No stack of another kind to mark; the note keeps the linker quiet.
	.section .note.GNU-stack, "", @progbits
